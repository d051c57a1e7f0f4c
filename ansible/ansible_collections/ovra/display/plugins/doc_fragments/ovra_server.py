# -*- coding: utf-8 -*-
# What every ovra.display module needs on the managed host.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options: {}
notes:
  - The module runs on the managed host and reaches that host's ovraSDK server through the ovra
    Python binding. The binding must be importable by the host's Python (C(PYTHONPATH) in the
    task's environment, or an interpreter whose environment has it) and the server registered
    for the user the module runs as (C(ovraSDK /RegServerPerUser)); the server is started when
    it is not running. C(OVRA_HOME), C(OVRA_RUNTIME_DIR) and C(OVRA_MACHINE) in the task's
    environment choose the server's state folder, socket folder and machine profile.
  - A failure names the failed call, the object's C(Error) bits (returned as C(error) and
    C(error_names)) and the last errors the server reports; a host without the binding or the
    server gets a message that says what to do.
requirements:
  - the ovra Python binding (python/ of the ovraSDK sources) on the managed host
'''
