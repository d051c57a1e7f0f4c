#!/usr/bin/python
# -*- coding: utf-8 -*-
# Brightness, contrast and gamma of a display's desktop color curves, through
# Display.Color.Curves.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: ovra_color
short_description: Set the brightness, contrast and gamma of a display through ovraSDK
description:
  - Sets the desktop color curves of one display, per channel (red, green, blue) or all three
    at once. Channels and groups the task leaves out keep their values.
  - The values are read first; when they already are what the task asks, nothing is sent and
    the task reports no change. Check mode and C(--diff) show the values before and after.
  - Values outside the ranges the color objects give (C(Minimum), C(Maximum)) fail with the
    Error bit the objects set for them; in check mode the module checks the ranges itself.
author: ovraSDK developers
version_added: "1.0.0"
options:
  display:
    description:
      - The display ID, C(0x30200) or C(197120).
    type: raw
    required: true
  brightness:
    description:
      - Brightness as the objects take it, a whole number from -60 to 100 (0 leaves the picture
        as it is); one number for all channels or a dict of C(red), C(green), C(blue).
    type: raw
  contrast:
    description:
      - Contrast, a whole number from 40 to 100 (50 leaves the picture as it is); one number or a
        dict of C(red), C(green), C(blue).
    type: raw
  gamma:
    description:
      - Gamma as people write it, C(1.0) to leave the picture as it is, C(2.2), from 0.4 to 5.0
        in steps of 0.01; one number or a dict of C(red), C(green), C(blue).
    type: raw
notes:
  - Supports check mode and diff mode.
extends_documentation_fragment:
  - ovra.display.ovra_server
'''

EXAMPLES = r'''
- name: A dimmer, warmer TV
  ovra.display.ovra_color:
    display: 0x30200
    brightness: -10
    contrast: 55
    gamma: {red: 1.8, green: 1.8, blue: 2.0}
'''

RETURN = r'''
color:
  description: The display's values after the task (in check mode, the ones it would send).
  returned: success
  type: dict
  sample:
    brightness: {red: -10, green: -10, blue: -10}
    contrast: {red: 55, green: 55, blue: 55}
    gamma: {red: 1.8, green: 1.8, blue: 2.0}
error:
  description: The Error mask of the failed call.
  returned: failure
  type: int
error_names:
  description: The names of its bits (C(CURVES_INVALID_GAMMA_VALUE)).
  returned: failure
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ovra.display.plugins.module_utils.ovra_server import (
    OvraFailure, check_error, connected_displays, display_id, hex_id, outcome, require_connected,
    run)

CHANNELS = ("red", "green", "blue")
# (option, child of ColorCurves, the child's Error bit name for a value out of range).
GROUPS = (("brightness", "Brightness", "CURVES_INVALID_BIRIGHTNESS_VALUE"),
          ("contrast", "Contrast", "CURVES_INVALID_CONTRAST_VALUE"),
          ("gamma", "Gamma", "CURVES_INVALID_GAMMA_VALUE"))
# The gamma objects work in hundredths: 220 is a gamma of 2.2.
GAMMA_UNIT = 100


def to_object(option, value):
    """A value as the objects store it (gamma in hundredths)."""
    if isinstance(value, bool):
        raise ValueError
    if option == "gamma":
        return int(round(float(value) * GAMMA_UNIT))
    number = float(value)
    if number != int(number):
        raise ValueError
    return int(number)


def to_people(option, stored):
    return stored / float(GAMMA_UNIT) if option == "gamma" else int(stored)


def requested_channels(option, value):
    """{channel: value as stored} of an option: one number or a dict of channels."""
    if isinstance(value, dict):
        unknown = set(value) - set(CHANNELS)
        if unknown:
            raise OvraFailure("%s: unknown channel(s) %s; the channels are red, green and blue"
                              % (option, ", ".join(sorted(str(k) for k in unknown))))
        given = value
    else:
        given = dict((channel, value) for channel in CHANNELS)
    try:
        return dict((channel, to_object(option, v)) for channel, v in given.items())
    except (TypeError, ValueError):
        raise OvraFailure("%s: %r is not a %s" % (option, value, "number" if option == "gamma"
                                                  else "whole number"))


def read(curves):
    return dict((option, dict((channel, int(getattr(getattr(curves, child), channel.title())))
                              for channel in CHANNELS))
                for option, child, _ in GROUPS)


def people(values):
    return dict((option, dict((channel, to_people(option, v)) for channel, v in channels.items()))
                for option, channels in values.items())


def check_ranges(curves, wanted, what):
    """Fails as the objects' Set would for a value outside their Minimum..Maximum."""
    for option, child, bit_name in GROUPS:
        limits = getattr(curves, child)
        low, high = float(limits.Minimum), float(limits.Maximum)
        for channel in CHANNELS:
            value = wanted[option][channel]
            if not low <= value <= high:
                raise OvraFailure(
                    "%s: %s %s %s is outside %s..%s: %s" % (
                        what, option, channel, to_people(option, value), to_people(option, low),
                        to_people(option, high), bit_name),
                    error_names=[bit_name])


def manage(module, zendor):
    number = display_id(module.params["display"])
    require_connected(connected_displays(zendor), number)
    curves = zendor.Display.Color.Curves
    what = "ColorCurves.Set(%s)" % hex_id(number)
    curves.Get(number)
    check_error(curves, "ColorCurves.Get(%s)" % hex_id(number))
    curves.Gamma.DoublePrecision = True  # gamma in hundredths
    before = read(curves)
    wanted = dict((option, dict(channels)) for option, channels in before.items())
    for option, _, _ in GROUPS:
        if module.params[option] is not None:
            wanted[option].update(requested_channels(option, module.params[option]))
    if module.check_mode:
        check_ranges(curves, wanted, what)  # what Set would refuse
    changed = wanted != before
    after = wanted
    if changed and not module.check_mode:
        for option, child, _ in GROUPS:
            for channel in CHANNELS:
                setattr(getattr(curves, child), channel.title(), wanted[option][channel])
        curves.Set(number)
        check_error(curves, what)
        curves.Get(number)
        after = read(curves)
        if after != wanted:
            raise OvraFailure("%s: the display keeps other values than were sent" % what,
                              color=people(after))
    return outcome(module, changed, "color", people(before), people(after))


def main():
    module = AnsibleModule(
        argument_spec=dict(
            display=dict(type="raw", required=True),
            brightness=dict(type="raw"),
            contrast=dict(type="raw"),
            gamma=dict(type="raw"),
        ),
        required_one_of=[("brightness", "contrast", "gamma")],
        supports_check_mode=True)
    run(module, lambda zendor: manage(module, zendor))


if __name__ == "__main__":
    main()
