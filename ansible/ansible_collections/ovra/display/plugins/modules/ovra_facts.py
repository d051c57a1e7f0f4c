#!/usr/bin/python
# -*- coding: utf-8 -*-
# Facts of a host's displays, read through its ovraSDK server.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: ovra_facts
short_description: Facts about the displays of a host managed by ovraSDK
description:
  - Reads the connected displays (ID, type, status, model, serial number, native mode and
    the modes the driver lists), the desktop layout, the driver component the server uses and
    the power source, through the ovraSDK server of the managed host.
  - The facts are set as C(ansible_facts.ovra); the layout has the form M(ovra.display.ovra_layout)
    reports.
author: ovraSDK developers
version_added: "1.0.0"
options:
  modes:
    description:
      - Whether to list every display's modes (C(ansible_facts.ovra.displays[].modes)).
    type: bool
    default: true
notes:
  - Supports check mode; it changes nothing.
extends_documentation_fragment:
  - ovra.display.ovra_server
'''

EXAMPLES = r'''
- name: Read the displays
  ovra.display.ovra_facts:

- name: Show the HDMI displays
  ansible.builtin.debug:
    msg: "{{ ansible_facts.ovra.displays | selectattr('type', 'equalto', 'OVRA_DISPLAYTYPE_HDMI') | map(attribute='id') }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts, under C(ovra).
  returned: always
  type: complex
  contains:
    ovra:
      description: What the server reports.
      type: complex
      contains:
        displays:
          description:
            - The connected displays in the driver's order, each with C(id) (C(0x30200)),
              C(number) (the ID as a number), C(type), C(status), C(model), C(serial),
              C(native_mode) (width, height, refresh_rate, interlaced, bpp; null when the EDID
              names none) and C(modes).
          type: list
          elements: dict
        layout:
          description: The desktop, C(topology), C(primary) and C(displays) with mode, position
            and rotation.
          type: dict
        driver:
          description: The server's process id, machine profile, driver component, driver
            source and log file.
          type: dict
        power_source:
          description: C(ac) or C(dc), the power source the system runs on.
          type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ovra.display.plugins.module_utils.ovra_server import (
    connected_displays, hex_id, run, server_info)
from ansible_collections.ovra.display.plugins.module_utils.ovra_desktop import (
    native_mode, read_layout, supported_modes)

POWER_SOURCES = {1: "dc", 2: "ac"}


def enum_name(value):
    return getattr(value, "name", str(value))


def gather(zendor, with_modes):
    displays = []
    for number, entry in connected_displays(zendor).items():
        modes = supported_modes(zendor, number)
        display = {
            "id": hex_id(number),
            "number": number,
            "type": enum_name(entry.DisplayType),
            "status": enum_name(entry.Status),
            "model": entry.DisplayModel,
            "serial": entry.DisplaySerialNumber,
            "native_mode": native_mode(zendor, number, modes),
        }
        if with_modes:
            display["modes"] = modes
        displays.append(display)
    info = server_info() or {}
    driver = dict((key, info.get(key)) for key in ("pid", "machine_profile", "driver_component",
                                                    "driver_source", "log"))
    source = zendor.Power.CurrentSystemPowerState
    return {"displays": displays, "layout": read_layout(zendor), "driver": driver,
            "power_source": POWER_SOURCES.get(int(source), str(int(source)))}


def main():
    module = AnsibleModule(argument_spec=dict(modes=dict(type="bool", default=True)),
                           supports_check_mode=True)
    run(module, lambda zendor: {"changed": False,
                                "ansible_facts": {"ovra": gather(zendor, module.params["modes"])}})


if __name__ == "__main__":
    main()
