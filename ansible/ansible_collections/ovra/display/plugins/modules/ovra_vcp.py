#!/usr/bin/python
# -*- coding: utf-8 -*-
# DDC/CI VCP values of a monitor, through Display.DataChannel.MCCS.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: ovra_vcp
short_description: Set a monitor's DDC/CI VCP values through ovraSDK
description:
  - Sets VCP feature values of a monitor over DDC/CI (brightness, contrast, input source ...),
    by code or by name.
  - Each value is read first; a value that already is what the task asks is not written, and a
    task that writes nothing reports no change. Check mode and C(--diff) show the values before
    and after.
  - Before writing, the module checks that the monitor answers DDC/CI, that it supports the
    code and that the value is one it offers (one of the values its capability string lists
    for the code, else at most the maximum it reports), also in check mode. After writing it
    reads the value back.
author: ovraSDK developers
version_added: "1.0.0"
options:
  display:
    description:
      - The display ID of the monitor, C(0x30300) or C(197376).
    type: raw
    required: true
  values:
    description:
      - The values to set, by VCP code (C(0x10), C(16)) or name (C(brightness), C(contrast),
        C(input_source), C(audio_speaker_volume), C(power_mode) ...; the module's
        C(VCP_NAMES) table has them all).
    type: dict
    required: true
  size:
    description:
      - The width of the values in bytes, 1 to 4; 2 for the standard VCP values.
    type: int
    default: 2
notes:
  - Supports check mode and diff mode.
  - Every read and write also reads the monitor's capability string, so a real monitor takes a
    moment per value.
extends_documentation_fragment:
  - ovra.display.ovra_server
'''

EXAMPLES = r'''
- name: Monitor brightness 40, contrast 60, input source DisplayPort 1
  ovra.display.ovra_vcp:
    display: 0x30300
    values:
      brightness: 40
      contrast: 60
      input_source: 0x0F
'''

RETURN = r'''
vcp:
  description: The values after the task (in check mode, the ones it would write), by the names
    the task used, each with its C(code), C(value) and C(maximum).
  returned: success
  type: dict
  sample:
    brightness: {code: 16, value: 40, maximum: 100}
error:
  description: The Error mask of the failed call.
  returned: failure
  type: int
error_names:
  description: The names of its bits (C(MCCS_GET_FAILED)).
  returned: failure
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ovra.display.plugins.module_utils.ovra_server import (
    OvraFailure, check_error, connected_displays, display_id, hex_id, outcome, new_object,
    require_connected, run)

# VCP codes by the names of the monitor control command set.
VCP_NAMES = {
    "restore_factory_defaults": 0x04, "restore_factory_luminance_contrast": 0x05,
    "restore_factory_color": 0x08, "brightness": 0x10, "contrast": 0x12,
    "select_color_preset": 0x14, "video_gain_red": 0x16, "video_gain_green": 0x18,
    "video_gain_blue": 0x1A, "active_control": 0x52, "input_source": 0x60,
    "audio_speaker_volume": 0x62, "video_black_level_red": 0x6C,
    "video_black_level_green": 0x6E, "video_black_level_blue": 0x70, "sharpness": 0x87,
    "audio_mute": 0x8D, "horizontal_frequency": 0xAC, "vertical_frequency": 0xAE,
    "display_technology_type": 0xB6, "osd": 0xCA, "osd_language": 0xCC, "power_mode": 0xD6,
    "display_mode": 0xDC, "vcp_version": 0xDF,
}

# MCCS operation types.
MAXIMUM = 3
CODE_CHECK = 4
CURRENT = 5
SET_VALUE = 6
SUPPORTED_CODES = 8
CODE_VALUES = 9
ALL_VALUES = 255
MCCS_GET_FAILED = 1024


class Monitor:
    """One display's MCCS transfers, each on a fresh object: the Error bits of an
    MCCS object only accumulate."""

    def __init__(self, number, size):
        self.number = number
        self.size = size

    def transfer(self, operation, code=0, value=None, index=0):
        mccs = new_object("MCCS")
        mccs.DeviceID = self.number
        mccs.Size = self.size
        mccs.OperationType = operation
        mccs.ControlCode = code
        mccs.Index = index
        if value is None:
            mccs.Get()
        else:
            mccs.Value = value
            mccs.Set()
        return mccs

    def read(self, operation, code, what):
        mccs = self.transfer(operation, code)
        check_error(mccs, "MCCS %s of VCP 0x%02X on %s" % (what, code, hex_id(self.number)))
        return int(mccs.Value)

    def supported_codes(self):
        mccs = self.transfer(SUPPORTED_CODES)
        if int(mccs.Error) & MCCS_GET_FAILED:
            raise OvraFailure("display %s does not answer DDC/CI (no capability string with a "
                              "VCP list): Error %d MCCS_GET_FAILED" % (hex_id(self.number),
                                                                       int(mccs.Error)),
                              error=int(mccs.Error), error_names=["MCCS_GET_FAILED"])
        check_error(mccs, "MCCS supported codes of %s" % hex_id(self.number))
        return set(bytearray(mccs.GetSupportedCodes() or b""))

    def listed_values(self, code):
        """The values the capability string lists for a code; empty when none."""
        mccs = self.transfer(CODE_VALUES, code, index=ALL_VALUES)
        if int(mccs.Error):
            return []  # a continuous value, such as brightness
        return list(bytearray(mccs.GetValues() or b""))

    def require_code(self, code, listed, label):
        if code in listed:
            return
        mccs = self.transfer(CODE_CHECK, code)
        if int(mccs.Error):
            raise OvraFailure("%s: the monitor on %s does not support VCP code 0x%02X: Error %d "
                              "MCCS_GET_FAILED; it lists %s"
                              % (label, hex_id(self.number), code, int(mccs.Error),
                                 " ".join("%02X" % c for c in sorted(listed))),
                              error=int(mccs.Error), error_names=["MCCS_GET_FAILED"])


def vcp_code(key):
    """A VCP code from a name or a number (16, "0x10")."""
    if isinstance(key, int) and not isinstance(key, bool):
        code = key
    else:
        text = str(key).strip().lower()
        if text in VCP_NAMES:
            return VCP_NAMES[text]
        try:
            code = int(text, 16) if text.startswith("0x") else int(text, 10)
        except ValueError:
            raise OvraFailure("values: %r is neither a VCP code nor a name (%s)"
                              % (key, ", ".join(sorted(VCP_NAMES))))
    if not 0 <= code < 255:
        raise OvraFailure("values: VCP code %r is not below 0xFF" % (key,))
    return code


def manage(module, zendor):
    number = display_id(module.params["display"])
    size = module.params["size"]
    if not 1 <= size <= 4:
        raise OvraFailure("size: %d is not 1 to 4 bytes" % size)
    require_connected(connected_displays(zendor), number)
    monitor = Monitor(number, size)
    listed = monitor.supported_codes()
    before, after, changed = {}, {}, False
    for key, value in module.params["values"].items():
        label = "values.%s" % key
        code = vcp_code(key)
        try:
            value = int(value)
        except (TypeError, ValueError):
            raise OvraFailure("%s: %r is not a whole number" % (label, value))
        monitor.require_code(code, listed, label)
        maximum = monitor.read(MAXIMUM, code, "maximum")
        current = monitor.read(CURRENT, code, "current value")
        offered = monitor.listed_values(code)
        if offered and value not in offered:
            raise OvraFailure("%s: the monitor offers %s for VCP 0x%02X, not %d"
                              % (label, ", ".join(str(v) for v in offered), code, value))
        if not offered and not 0 <= value <= maximum:
            raise OvraFailure("%s: %d is outside 0..%d, the monitor's range for VCP 0x%02X"
                              % (label, value, maximum, code))
        name = str(key)
        before[name] = {"code": code, "value": current, "maximum": maximum}
        after[name] = {"code": code, "value": value, "maximum": maximum}
        if current == value:
            continue
        changed = True
        if module.check_mode:
            continue
        mccs = monitor.transfer(SET_VALUE, code, value)
        check_error(mccs, "MCCS set of VCP 0x%02X to %d on %s" % (code, value, hex_id(number)))
        kept = monitor.read(CURRENT, code, "current value")
        if kept != value:
            raise OvraFailure("%s: the monitor took the write of %d to VCP 0x%02X but keeps %d"
                              % (label, value, code, kept))
    return outcome(module, changed, "vcp", before, after)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            display=dict(type="raw", required=True),
            values=dict(type="dict", required=True),
            size=dict(type="int", default=2),
        ),
        supports_check_mode=True)
    run(module, lambda zendor: manage(module, zendor))


if __name__ == "__main__":
    main()
