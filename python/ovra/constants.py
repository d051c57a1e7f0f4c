"""The enumerations of the type library: each member by name
(constants.MONITOR_ON), and each enumeration as an IntEnum class
(constants.MONITOR_POWER_STATE)."""

from . import _typelib


def _names():
    names = {}
    for enumeration in _typelib.ENUMS.values():
        for member in enumeration.__members__.values():
            names.setdefault(member.name, member)
    names.update(_typelib.ENUMS)
    return names


globals().update(_names())
__all__ = sorted(_names())
