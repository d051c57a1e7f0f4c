# -*- coding: utf-8 -*-
# The desktop as the ovra.display modules describe it: the layout read from
# Display.Configuration, a display's modes and its native mode, in the one form
# that ovra_facts reports and ovra_layout takes and compares.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.ovra.display.plugins.module_utils.ovra_server import (
    OvraFailure, check_error, hex_id)

# Display.Configuration's Error bits: the server's own constants, which the type
# library publishes no enumeration for.
CONFIGURATION_ERROR_NAMES = {
    1: "DISPLAY_CONFIG_SUPPORTED_LIST_FAILED",
    2: "DISPLAY_CONFIG_GET_FAILED",
    4: "DISPLAY_CONFIG_UNKNOWN_TYPE",
    8: "DISPLAY_CONFIG_SET_FAILED",
    16: "DISPLAY_CONFIG_DISPLAYS_EMPTY",
    32: "DISPLAY_CONFIG_NO_ACTIVE_DISPLAY",
    64: "DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT",
    128: "DISPLAY_CONFIG_TOO_MANY_DISPLAYS",
}

# MODE_ROTATION values by the names the modules use.
ROTATIONS = (("landscape", 1), ("portrait", 2), ("landscape_flipped", 4), ("portrait_flipped", 8))
ROTATION_CODES = dict(ROTATIONS)
ROTATION_NAMES = dict((code, name) for name, code in ROTATIONS)
SCALINGS = (("maintain_display_scaling", 1), ("center_screen", 2), ("maintain_aspect_ratio", 4),
            ("full_screen", 8), ("custom_scaling", 16))


def bit_names(mask, table):
    return [name for name, bit in table if int(mask) & bit]


def mode_of(basic):
    """A DisplayBasicModeDetails object as a mode dict."""
    return {"width": int(basic.ResolutionSourceX), "height": int(basic.ResolutionSourceY),
            "refresh_rate": int(basic.RefreshRate), "interlaced": bool(basic.IsInterlaced),
            "bpp": int(basic.ColorBPP)}


def mode_text(mode):
    return "%dx%d@%d%s/%dbpp" % (mode["width"], mode["height"], mode["refresh_rate"],
                                 "i" if mode["interlaced"] else "", mode["bpp"])


def supported_modes(zendor, number):
    """The modes the driver lists for a display, with the rotations and scalings
    it offers at each."""
    mode_list = zendor.Display.ModeList
    entries = mode_list.GetSupportedModesFor(number)
    check_error(mode_list, "ModeList.GetSupportedModesFor(%s)" % hex_id(number))
    modes = []
    for entry in entries or []:
        mode = mode_of(entry.BasicModeDetails)
        mode["rotations"] = bit_names(entry.SupportedRotations, ROTATIONS)
        mode["scalings"] = bit_names(entry.SupportedScalings, SCALINGS)
        modes.append(mode)
    return modes


def preferred_timing(edid):
    """(width, height, refresh rate, interlaced) of an EDID's first detailed timing
    descriptor, the display's native mode; None when the block holds none."""
    if not edid or len(edid) < 128 or edid[:8] != b"\x00\xff\xff\xff\xff\xff\xff\x00":
        return None
    t = bytearray(edid[54:72])
    clock = (t[0] | t[1] << 8) * 10000
    if clock == 0:
        return None  # a display descriptor, not a timing
    width = t[2] | (t[4] >> 4) << 8
    h_blank = t[3] | (t[4] & 0x0F) << 8
    height = t[5] | (t[7] >> 4) << 8
    v_blank = t[6] | (t[7] & 0x0F) << 8
    interlaced = bool(t[17] & 0x80)
    total = (width + h_blank) * (height + v_blank)
    if total == 0:
        return None
    rate = clock / float(total) * (2 if interlaced else 1)
    return width, height * (2 if interlaced else 1), rate, interlaced


def native_mode(zendor, number, modes):
    """The display's native mode: its EDID's preferred timing, as the mode list
    names it (the listed rate nearest the timing's, with its bpp); the timing alone
    when the list lacks it; None when the EDID names none."""
    edid = zendor.Display.GetEDID(number, 0)
    timing = preferred_timing(edid)
    if timing is None:
        return None
    width, height, rate, interlaced = timing
    matching = [m for m in modes if (m["width"], m["height"], m["interlaced"]) ==
                (width, height, interlaced)]
    if not matching:
        return {"width": width, "height": height, "refresh_rate": int(round(rate)),
                "interlaced": interlaced}
    best = min(matching, key=lambda m: (abs(m["refresh_rate"] - rate), -m["bpp"]))
    return dict((k, best[k]) for k in ("width", "height", "refresh_rate", "interlaced", "bpp"))


def topology_of(sources, is_collage):
    if is_collage:
        return "collage"
    if len(sources) == 1:
        return "single"
    if len(set(sources)) == 1:
        return "clone"
    if len(set(sources)) == len(sources):
        return "extended"
    return "mixed"


def read_layout(zendor):
    """The current desktop: {"topology", "primary", "displays": [{"display", "mode",
    "position", "rotation"}]} in the driver's order, the primary first."""
    configuration = zendor.Display.Configuration
    configuration.Get()
    check_error(configuration, "Display.Configuration.Get()", CONFIGURATION_ERROR_NAMES)
    displays, sources = [], []
    for entry in configuration.Displays or []:
        sources.append(int(entry.SourceID))
        displays.append({
            "display": hex_id(int(entry.DisplayID)),
            "mode": mode_of(entry.Mode),
            "position": {"x": int(entry.PositionX), "y": int(entry.PositionY)},
            "rotation": ROTATION_NAMES.get(int(entry.Rotation), str(int(entry.Rotation))),
        })
    primary = int(configuration.PrimaryDisplayID)
    return {"topology": topology_of(sources, bool(configuration.IsCollage)),
            "primary": hex_id(primary) if primary else None, "displays": displays}


def same_layout(a, b):
    """Whether two layouts are the same desktop: the entries' order aside."""
    def keyed(layout):
        return dict((d["display"], d) for d in layout["displays"])
    return (a["topology"] == b["topology"] and a["primary"] == b["primary"] and
            keyed(a) == keyed(b))


def parse_mode(value, option):
    """A requested mode: a dict (width, height, optional refresh_rate, interlaced,
    bpp) or text "1920x1080", "1920x1080@60", "1920x1080@60i"."""
    if isinstance(value, dict):
        unknown = set(value) - set(("width", "height", "refresh_rate", "interlaced", "bpp"))
        if unknown:
            raise OvraFailure("%s: unknown key(s) %s; a mode has width, height, refresh_rate, "
                              "interlaced and bpp" % (option, ", ".join(sorted(unknown))))
        try:
            mode = {"width": int(value["width"]), "height": int(value["height"])}
            if value.get("refresh_rate") is not None:
                mode["refresh_rate"] = int(value["refresh_rate"])
            if value.get("bpp") is not None:
                mode["bpp"] = int(value["bpp"])
        except (KeyError, TypeError, ValueError):
            raise OvraFailure("%s: a mode needs whole numbers width and height (%r)"
                              % (option, value))
        mode["interlaced"] = bool(value.get("interlaced", False))
        return mode
    text = str(value).strip().lower()
    interlaced = text.endswith("i")
    if interlaced:
        text = text[:-1]
    size, _, rate = text.partition("@")
    width, _, height = size.partition("x")
    try:
        mode = {"width": int(width), "height": int(height), "interlaced": interlaced}
        if rate:
            mode["refresh_rate"] = int(rate)
    except ValueError:
        raise OvraFailure("%s: %r is not a mode (write 1920x1080, 1920x1080@60 or a dict with "
                          "width, height and refresh_rate)" % (option, value))
    return mode


def pick_mode(requested, modes, number, option):
    """The listed mode (with its rotations and scalings) that matches a requested
    one: the given fields equal, of the rest the highest rate and color depth."""
    matching = [m for m in modes if all(m[k] == v for k, v in requested.items())]
    if not matching:
        sizes = sorted(set((m["width"], m["height"], m["refresh_rate"], m["interlaced"])
                           for m in modes), key=lambda s: (-s[0], -s[1], -s[2], s[3]))
        offered = ["%dx%d@%d%s" % (w, h, r, "i" if i else "") for w, h, r, i in sizes]
        raise OvraFailure("%s: display %s has no mode %s; it offers %s"
                          % (option, hex_id(number), describe_request(requested),
                             ", ".join(offered) or "none"))
    return max(matching, key=lambda m: (m["refresh_rate"], m["bpp"]))


def plain_mode(listed):
    """A listed mode without what the driver offers at it."""
    return dict((k, listed[k]) for k in ("width", "height", "refresh_rate", "interlaced", "bpp"))


def describe_request(requested):
    text = "%dx%d" % (requested["width"], requested["height"])
    if "refresh_rate" in requested:
        text += "@%d" % requested["refresh_rate"]
    if requested.get("interlaced"):
        text += " interlaced"
    if "bpp" in requested:
        text += " at %d bpp" % requested["bpp"]
    return text
