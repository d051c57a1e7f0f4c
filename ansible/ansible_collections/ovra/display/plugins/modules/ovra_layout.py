#!/usr/bin/python
# -*- coding: utf-8 -*-
# The desktop of a host: which displays, clone or extended, primary, positions
# and modes, applied through Display.Configuration.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: ovra_layout
short_description: Set the desktop layout of a host's displays through ovraSDK
description:
  - Makes the desktop what the task describes - one display (C(single)), one picture on two
    or three displays (C(clone)) or one desktop across them (C(extended)) - with the primary
    display, the positions and each display's mode.
  - The layout is compared with the current one first; when they are the same desktop nothing
    is applied and the task reports no change. Check mode and C(--diff) show the layout before
    and after.
  - The displays, the modes and the topology are checked against what the driver offers
    before anything is applied, so an impossible layout fails also in check mode.
author: ovraSDK developers
version_added: "1.0.0"
options:
  topology:
    description:
      - C(single) takes one display, C(clone) and C(extended) two or three.
    type: str
    required: true
    choices: [single, clone, extended]
  primary:
    description:
      - The primary display, one of C(displays); default the first listed.
    type: raw
  displays:
    description:
      - The displays of the desktop. Displays not listed are switched off the desktop.
    type: list
    elements: dict
    required: true
    suboptions:
      display:
        description:
          - The display ID, C(0x30200) or C(197120).
        type: raw
        required: true
      mode:
        description:
          - The mode, as C(1920x1080), C(1920x1080@60), C(1920x1080@60i) or a dict with
            C(width), C(height) and optionally C(refresh_rate), C(interlaced) and C(bpp).
            Fields left out take the highest rate and color depth the display lists.
          - Default the display's mode on the current desktop, or its native mode when it is
            not on it. In a clone every display shows the primary's resolution.
        type: raw
      position:
        description:
          - The desktop position of the display's top left corner, C(x) and C(y) (extended only).
        type: dict
      right_of:
        description:
          - Place the display right of this one, tops aligned (extended only).
          - Without C(position) and C(right_of) the first listed display
            is at 0,0 and each next one right of the one before.
        type: raw
      rotation:
        description:
          - The rotation; default C(landscape).
        type: str
        choices: [landscape, portrait, landscape_flipped, portrait_flipped]
notes:
  - Supports check mode and diff mode.
extends_documentation_fragment:
  - ovra.display.ovra_server
'''

EXAMPLES = r'''
- name: The TV and the monitor side by side, the TV primary
  ovra.display.ovra_layout:
    topology: extended
    primary: 0x30200
    displays:
      - display: 0x30200
        mode: 3840x2160@60
      - display: 0x30300
        right_of: 0x30200

- name: The monitor shows the panel's picture
  ovra.display.ovra_layout:
    topology: clone
    displays:
      - display: 0x40100
        mode: 1920x1080@60
      - display: 0x30300
'''

RETURN = r'''
layout:
  description: The desktop after the task (in check mode, the one it would apply), in the form
    of C(ansible_facts.ovra.layout).
  returned: success
  type: dict
  sample:
    topology: extended
    primary: "0x30200"
    displays:
      - display: "0x30200"
        mode: {width: 3840, height: 2160, refresh_rate: 60, interlaced: false, bpp: 32}
        position: {x: 0, y: 0}
        rotation: landscape
error:
  description: The Error mask of the failed call.
  returned: failure
  type: int
error_names:
  description: The names of its bits.
  returned: failure
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ovra.display.plugins.module_utils.ovra_server import (
    OvraFailure, check_error, connected_displays, display_id, hex_id, outcome, new_object,
    require_connected, run)
from ansible_collections.ovra.display.plugins.module_utils.ovra_desktop import (
    CONFIGURATION_ERROR_NAMES, ROTATION_CODES, mode_text, native_mode, parse_mode, pick_mode,
    plain_mode, read_layout, same_layout, supported_modes)


DISPLAY_COUNTS = {"single": (1, 1), "clone": (2, 3), "extended": (2, 3)}
PORTRAIT = ("portrait", "portrait_flipped")


class Request:
    """The task's options, checked and resolved against the host's displays."""

    def __init__(self, params, connected):
        self.topology = params["topology"]
        low, high = DISPLAY_COUNTS[self.topology]
        entries = params["displays"]
        if not low <= len(entries) <= high:
            raise OvraFailure("displays: a %s desktop takes %s display%s, %d given"
                              % (self.topology, low if low == high else "%d to %d" % (low, high),
                                 "" if high == 1 else "s", len(entries)))
        self.entries = []
        for index, entry in enumerate(entries):
            option = "displays[%d]" % index
            if entry.get("display") is None:
                raise OvraFailure("%s.display is required" % option)
            number = display_id(entry["display"], option + ".display")
            require_connected(connected, number, option + ".display")
            if any(e["number"] == number for e in self.entries):
                raise OvraFailure("%s.display: %s is listed twice" % (option, hex_id(number)))
            placed = [k for k in ("position", "right_of") if entry.get(k) is not None]
            if placed and self.topology != "extended":
                raise OvraFailure("%s.%s: a %s desktop has every display at 0,0"
                                  % (option, placed[0], self.topology))
            if len(placed) == 2:
                raise OvraFailure("%s: position and right_of are mutually exclusive" % option)
            self.entries.append({
                "number": number, "option": option, "index": index,
                "mode": None if entry.get("mode") is None else
                parse_mode(entry["mode"], option + ".mode"),
                "position": entry.get("position"),
                "right_of": None if entry.get("right_of") is None else
                display_id(entry["right_of"], option + ".right_of"),
                "rotation": entry.get("rotation") or "landscape",
            })
        listed = [e["number"] for e in self.entries]
        self.primary = listed[0] if params.get("primary") is None else \
            display_id(params["primary"], "primary")
        if self.primary not in listed:
            raise OvraFailure("primary: %s is not one of the listed displays"
                              % hex_id(self.primary))
        for e in self.entries:
            if e["right_of"] is not None and e["right_of"] not in listed:
                raise OvraFailure("%s.right_of: %s is not one of the listed displays"
                                  % (e["option"], hex_id(e["right_of"])))
        # The driver's first entry is the primary display.
        self.entries.sort(key=lambda e: e["number"] != self.primary)


def resolve_modes(zendor, request, current):
    """Each entry's mode as the driver lists it, checked for the entry's rotation."""
    on_desktop = dict((d["display"], d["mode"]) for d in current["displays"])
    picked = {}
    for e in request.entries:
        modes = supported_modes(zendor, e["number"])
        e["modes"] = modes
        if e["mode"] is not None:
            picked[e["number"]] = pick_mode(e["mode"], modes, e["number"], e["option"] + ".mode")
            continue
        if request.topology == "clone" and e["number"] != request.primary:
            continue  # takes the primary's resolution below
        mode = on_desktop.get(hex_id(e["number"])) or native_mode(zendor, e["number"], modes)
        if mode is None or "bpp" not in mode:  # the native mode is one the list lacks
            mode = modes[0] if modes else None
        if mode is None:
            raise OvraFailure("%s.display: %s lists no modes" % (e["option"], hex_id(e["number"])))
        wanted = dict((k, mode[k]) for k in ("width", "height", "refresh_rate", "interlaced"))
        picked[e["number"]] = pick_mode(wanted, modes, e["number"], e["option"] + ".mode")
    if request.topology == "clone":
        shown = picked[request.primary]
        for e in request.entries[1:]:
            mode = picked.get(e["number"])
            if mode is None:
                wanted = dict((k, shown[k]) for k in ("width", "height", "interlaced"))
                rates = [m for m in e["modes"] if all(m[k] == v for k, v in wanted.items())]
                if any(m["refresh_rate"] == shown["refresh_rate"] for m in rates):
                    wanted["refresh_rate"] = shown["refresh_rate"]
                picked[e["number"]] = pick_mode(wanted, e["modes"], e["number"],
                                                e["option"] + ".mode")
            elif (mode["width"], mode["height"]) != (shown["width"], shown["height"]):
                raise OvraFailure("%s.mode: a clone shows one picture: %s differs from the "
                                  "primary's %s" % (e["option"], mode_text(mode),
                                                    mode_text(shown)))
    for e in request.entries:
        listed = picked[e["number"]]
        e["mode"] = plain_mode(listed)
        if e["rotation"] not in listed["rotations"]:
            raise OvraFailure("%s.rotation: display %s does not offer the %s rotation at %s; it "
                              "offers %s" % (e["option"], hex_id(e["number"]), e["rotation"],
                                             mode_text(e["mode"]),
                                             ", ".join(listed["rotations"]) or "none"))


def desktop_size(e):
    if e["rotation"] in PORTRAIT:
        return e["mode"]["height"], e["mode"]["width"]
    return e["mode"]["width"], e["mode"]["height"]


def resolve_positions(request):
    """Each entry's position: given, right of another, or right of the display
    listed before it."""
    if request.topology != "extended":
        for e in request.entries:
            e["position"] = {"x": 0, "y": 0}
        return
    listed = sorted(request.entries, key=lambda e: e["index"])
    by_number = dict((e["number"], e) for e in listed)
    for index, e in enumerate(listed):
        if e["right_of"] is None and e["position"] is None and index > 0:
            e["right_of"] = listed[index - 1]["number"]
    resolved = {}

    def place(e, seen):
        if e["number"] in resolved:
            return resolved[e["number"]]
        if e["number"] in seen:
            raise OvraFailure("%s.right_of: the displays are placed right of each other in a "
                              "circle" % e["option"])
        if e["position"] is not None:
            try:
                position = {"x": int(e["position"]["x"]), "y": int(e["position"]["y"])}
            except (KeyError, TypeError, ValueError):
                raise OvraFailure("%s.position: give whole numbers x and y" % e["option"])
        elif e["right_of"] is not None:
            left = by_number[e["right_of"]]
            anchor = place(left, seen | set([e["number"]]))
            position = {"x": anchor["x"] + desktop_size(left)[0], "y": anchor["y"]}
        else:
            position = {"x": 0, "y": 0}
        resolved[e["number"]] = position
        return position

    for e in listed:
        e["position"] = place(e, set())


def check_offered(configuration, request):
    """Fails unless the driver lists the topology over these displays."""
    wanted = set(e["number"] for e in request.entries)
    offered = []
    for config in configuration.SupportedConfigList or []:
        pairs = config.suppConfig or []
        displays = set(int(p.DisplayID) for p in pairs)
        sources = [int(p.SourceID) for p in pairs]
        kind = "collage" if config.IsCollage else (
            "single" if len(pairs) == 1 else "clone" if len(set(sources)) == 1 else "extended")
        offered.append((kind, displays))
        if kind == request.topology and displays == wanted:
            return
    check_error(configuration, "Display.Configuration.SupportedConfigList",
                CONFIGURATION_ERROR_NAMES)
    listed = sorted(set("%s of %s" % (kind, "+".join(hex_id(n) for n in sorted(displays)))
                        for kind, displays in offered if kind != "collage"))
    raise OvraFailure("the driver offers no %s desktop of %s; it offers: %s"
                      % (request.topology, "+".join(hex_id(n) for n in sorted(wanted)),
                         ", ".join(listed) or "nothing"))


def layout_of(request):
    return {"topology": request.topology, "primary": hex_id(request.primary),
            "displays": [{"display": hex_id(e["number"]), "mode": e["mode"],
                          "position": e["position"], "rotation": e["rotation"]}
                         for e in request.entries]}


def apply(zendor, request):
    entries = []
    for source, e in enumerate(request.entries):
        entry = new_object("DisplayConfigDetails")
        entry.SourceID = 0 if request.topology == "clone" else source
        entry.DisplayID = e["number"]
        entry.PositionX = e["position"]["x"]
        entry.PositionY = e["position"]["y"]
        entry.Rotation = ROTATION_CODES[e["rotation"]]
        mode = new_object("DisplayBasicModeDetails")
        mode.ResolutionSourceX = e["mode"]["width"]
        mode.ResolutionSourceY = e["mode"]["height"]
        mode.RefreshRate = e["mode"]["refresh_rate"]
        mode.IsInterlaced = e["mode"]["interlaced"]
        mode.ColorBPP = e["mode"]["bpp"]
        entry.Mode = mode
        entries.append(entry)
    configuration = zendor.Display.Configuration
    configuration.IsCollage = False
    configuration.Displays = entries
    configuration.PrimaryDisplayID = request.primary
    configuration.Set()
    check_error(configuration, "Display.Configuration.Set()", CONFIGURATION_ERROR_NAMES)


def manage(module, zendor):
    request = Request(module.params, connected_displays(zendor))
    before = read_layout(zendor)
    resolve_modes(zendor, request, before)
    resolve_positions(request)
    wanted = layout_of(request)
    changed = not same_layout(before, wanted)
    after = wanted
    if changed:
        check_offered(zendor.Display.Configuration, request)
        if not module.check_mode:
            apply(zendor, request)
            after = read_layout(zendor)
            if not same_layout(after, wanted):
                raise OvraFailure("the driver took the layout but the desktop differs from it",
                                  wanted=wanted, layout=after)
    return outcome(module, changed, "layout", before, after)


def main():
    display_options = dict(
        display=dict(type="raw", required=True),
        mode=dict(type="raw"),
        position=dict(type="dict"),
        right_of=dict(type="raw"),
        rotation=dict(type="str", choices=["landscape", "portrait", "landscape_flipped",
                                           "portrait_flipped"]),
    )
    module = AnsibleModule(
        argument_spec=dict(
            topology=dict(type="str", required=True, choices=["single", "clone", "extended"]),
            primary=dict(type="raw"),
            displays=dict(type="list", elements="dict", required=True, options=display_options),
        ),
        supports_check_mode=True)
    run(module, lambda zendor: manage(module, zendor))


if __name__ == "__main__":
    main()
