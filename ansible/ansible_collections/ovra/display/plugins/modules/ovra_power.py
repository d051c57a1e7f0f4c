#!/usr/bin/python
# -*- coding: utf-8 -*-
# The graphics driver's power features and power plan for one power source,
# through Zendor.Power.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: ovra_power
short_description: Set the graphics driver's power features and plan through ovraSDK
description:
  - Sets the power plan and switches power saving features of the graphics driver for battery
    (C(dc)) or mains (C(ac)) operation; the driver keeps one set of settings for each.
  - The settings are read first; features and a plan that already are what the task asks are
    not written, and a task that writes nothing reports no change. Check mode and C(--diff)
    show the plan and every feature before and after.
  - A feature the driver does not offer for the power source, a level outside the feature's
    range and a refresh rate the driver does not list fail, also in check mode.
author: ovraSDK developers
version_added: "1.0.0"
options:
  source:
    description:
      - The power source whose settings the task sets.
    type: str
    required: true
    choices: [ac, dc]
  plan:
    description:
      - The power plan.
    type: str
    choices: [best_power_savings, better_power_savings, good_power_savings]
  features:
    description:
      - Features by name, each C(true), C(false) or a dict with C(enabled) and, for
        C(graphics_pstate) and C(display_power_saving_technology), C(level), for
        C(display_refresh_rate_switching), C(refresh_rate).
      - The names are C(smart_2d_display_technology), C(graphics_pstate),
        C(rapid_memory_management), C(display_power_saving_technology),
        C(automatic_display_brightness), C(panel_self_refresh),
        C(display_refresh_rate_switching), C(graphics_render_standby),
        C(dynamic_frame_rate_control) and C(sunlight_readability); the objects' own names
        (C(PanelSelfRefresh)) are taken too.
    type: dict
notes:
  - Supports check mode and diff mode.
extends_documentation_fragment:
  - ovra.display.ovra_server
'''

EXAMPLES = r'''
- name: On battery, save the most and keep the panel refreshing itself
  ovra.display.ovra_power:
    source: dc
    plan: best_power_savings
    features:
      panel_self_refresh: true
      display_power_saving_technology: {enabled: true, level: 4}
      display_refresh_rate_switching: {enabled: true, refresh_rate: 48}
'''

RETURN = r'''
power:
  description: The plan and every feature the driver offers for the source after the task
    (in check mode, what it would write).
  returned: success
  type: dict
  sample:
    plan: best_power_savings
    features:
      panel_self_refresh: {enabled: true}
      graphics_pstate: {enabled: true, level: 1, max_level: 3}
error:
  description: The Error mask of the failed call.
  returned: failure
  type: int
error_names:
  description: The names of its bits (C(PANELSELFREFRESH_NOT_SUPPORED)).
  returned: failure
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ovra.display.plugins.module_utils.ovra_server import (
    OvraFailure, call_reporting_in_error, check_error, error_names, new_object, outcome, run)

SOURCES = {"dc": 1, "ac": 2}  # OVRA_POWER_STATE_DATA
SOURCE_WORDS = {"dc": "battery (dc)", "ac": "mains (ac)"}
PLANS = (("best_power_savings", 1), ("better_power_savings", 2), ("good_power_savings", 3))
PLAN_CODES = dict(PLANS)
PLAN_NAMES = dict((code, name) for name, code in PLANS)

# (option name, object of PowerFeatures, what it carries beside ENABLE).
FEATURES = (
    ("smart_2d_display_technology", "Smart2dDisplayTechnology", None),
    ("graphics_pstate", "GraphicsPState", "level"),
    ("rapid_memory_management", "RapidMemoryManagement", None),
    ("display_power_saving_technology", "DisplayPowerSavingTechnology", "level"),
    ("automatic_display_brightness", "AutomaticDisplayBrightness", None),
    ("panel_self_refresh", "PanelSelfRefresh", None),
    ("display_refresh_rate_switching", "DisplayRefreshRateSwitching", "refresh_rate"),
    ("graphics_render_standby", "GraphicsRenderStandby", None),
    ("dynamic_frame_rate_control", "DynamicFrameRateControl", None),
    ("sunlight_readability", "SunlightReadAbility", None),
)
NOT_SUPPORTED = 4  # every feature's *_NOT_SUPPORTED bit


def folded(name):
    return str(name).replace("_", "").replace("-", "").lower()


FEATURE_BY_NAME = dict((folded(option), (option, child, extra))
                       for option, child, extra in FEATURES)
FEATURE_BY_NAME.update((folded(child), (option, child, extra))
                       for option, child, extra in FEATURES)


def state_of(feature, extra):
    state = {"enabled": bool(feature.ENABLE)}
    if extra == "level":
        state.update(level=int(feature.Level), min_level=int(feature.MinLevel),
                     max_level=int(feature.MaxLevel))
    elif extra == "refresh_rate":
        state.update(refresh_rate=int(feature.RefreshRate),
                     refresh_rates=[int(r) for r in feature.DisplayRefreshRateList or []])
    return state


def requested(option, extra, value):
    """{"enabled": ..., and the extra} of a feature's option value."""
    if isinstance(value, bool):
        return {"enabled": value}
    if not isinstance(value, dict):
        raise OvraFailure("features.%s: give true, false or a dict with enabled" % option)
    allowed = set(["enabled"] + ([extra] if extra else []))
    unknown = set(value) - allowed
    if unknown:
        raise OvraFailure("features.%s: unknown key(s) %s; it takes %s"
                          % (option, ", ".join(sorted(unknown)), ", ".join(sorted(allowed))))
    wanted = {}
    if "enabled" in value:
        if not isinstance(value["enabled"], bool):
            raise OvraFailure("features.%s.enabled: give true or false" % option)
        wanted["enabled"] = value["enabled"]
    if extra in value:
        try:
            wanted[extra] = int(value[extra])
        except (TypeError, ValueError):
            raise OvraFailure("features.%s.%s: %r is not a whole number"
                              % (option, extra, value[extra]))
    return wanted


def check_request(option, state, source):
    """Fails as the feature's Set would for a level or rate it does not offer."""
    if "level" in state and (state["enabled"] or option == "graphics_pstate"):
        low = state["min_level"] if option == "graphics_pstate" else max(1, state["min_level"])
        if not low <= state["level"] <= state["max_level"]:
            raise OvraFailure("features.%s.level: %d is outside %d..%d on %s"
                              % (option, state["level"], low, state["max_level"],
                                 SOURCE_WORDS[source]))
    if "refresh_rate" in state and state["enabled"] and \
            state["refresh_rate"] not in state["refresh_rates"]:
        raise OvraFailure("features.%s.refresh_rate: the driver offers %s on %s, not %d"
                          % (option, ", ".join(str(r) for r in state["refresh_rates"]) or "none",
                             SOURCE_WORDS[source], state["refresh_rate"]))


def shown(power):
    """The plan and features as the module returns them: without the ranges kept
    for checking."""
    return {"plan": power["plan"], "features": dict(
        (option, dict((k, v) for k, v in state.items() if k not in ("min_level", "refresh_rates")))
        for option, state in power["features"].items())}


def read_features(features, code, source):
    """{option: state} of the features the driver offers for the source."""
    states = {}
    for option, child, extra in FEATURES:
        feature = getattr(features, child)
        feature.Get(code)
        mask = int(feature.Error)
        if mask == NOT_SUPPORTED:
            continue
        check_error(feature, "%s.Get(%s)" % (child, source))
        states[option] = state_of(feature, extra)
    return states


def write_feature(feature, child, extra, state, code, source):
    feature.ENABLE = state["enabled"]
    if extra == "level":
        feature.Level = state["level"]
    elif extra == "refresh_rate":
        feature.RefreshRate = state["refresh_rate"]
    call_reporting_in_error(feature.Set, code)
    check_error(feature, "%s.Set(%s)" % (child, source))


def manage(module, zendor):
    source = module.params["source"]
    code = SOURCES[source]
    power = zendor.Power
    features = power.PowerFeatures
    plan = power.PowerPlan
    call_reporting_in_error(plan.Get, code)
    check_error(plan, "PowerPlan.Get(%s)" % source)
    states = read_features(features, code, source)
    before = {"plan": PLAN_NAMES.get(int(plan.Value), str(int(plan.Value))), "features": states}
    wanted_plan = module.params["plan"] or before["plan"]
    wanted = dict((option, dict(state)) for option, state in states.items())
    for name, value in (module.params["features"] or {}).items():
        known = FEATURE_BY_NAME.get(folded(name))
        if known is None:
            raise OvraFailure("features: unknown feature %r; the features are %s"
                              % (name, ", ".join(option for option, _, _ in FEATURES)))
        option, child, extra = known
        if option not in wanted:
            feature = getattr(features, child)
            raise OvraFailure("features.%s: the driver does not offer %s on %s: Error %d %s"
                              % (name, option, SOURCE_WORDS[source], int(feature.Error),
                                 "|".join(error_names(feature.Error))),
                              error=int(feature.Error), error_names=error_names(feature.Error))
        wanted[option].update(requested(option, extra, value))
        check_request(option, wanted[option], source)
    changed_features = [option for option in wanted if wanted[option] != states[option]]
    changed = bool(changed_features) or wanted_plan != before["plan"]
    after = {"plan": wanted_plan, "features": wanted}
    if changed and not module.check_mode:
        for option, child, extra in FEATURES:
            if option in changed_features:
                write_feature(getattr(features, child), child, extra, wanted[option], code,
                              source)
        if wanted_plan != before["plan"]:
            plan.Value = PLAN_CODES[wanted_plan]
            call_reporting_in_error(plan.Set, code)
            check_error(plan, "PowerPlan.Set(%s)" % source)
        plan = new_object("PowerPlan")  # a plan object's Error bits are never cleared
        call_reporting_in_error(plan.Get, code)
        check_error(plan, "PowerPlan.Get(%s)" % source)
        after = {"plan": PLAN_NAMES.get(int(plan.Value), str(int(plan.Value))),
                 "features": read_features(features, code, source)}
        if after != {"plan": wanted_plan, "features": wanted}:
            raise OvraFailure("the driver took the power settings for %s but keeps others"
                              % SOURCE_WORDS[source], power=after)
    return outcome(module, changed, "power", shown(before), shown(after))


def main():
    module = AnsibleModule(
        argument_spec=dict(
            source=dict(type="str", required=True, choices=["ac", "dc"]),
            plan=dict(type="str", choices=[name for name, _ in PLANS]),
            features=dict(type="dict"),
        ),
        required_one_of=[("plan", "features")],
        supports_check_mode=True)
    run(module, lambda zendor: manage(module, zendor))


if __name__ == "__main__":
    main()
