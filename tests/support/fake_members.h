// Fakes from an interface's member list (com/interface_members.h):
// OVRA_FAKE_MEMBERS(list), in a class deriving from the interface, overrides
// every member with a test failure; a fake overrides again what its test expects.
#pragma once

#include <gtest/gtest.h>

#include "com/interface_members.h"
#include "com/types.h"

namespace ovra::testing {

inline HRESULT UnexpectedMemberCall(const char* member) {
  ADD_FAILURE() << "unexpected call of " << member;
  return E_NOTIMPL;
}

}  // namespace ovra::testing

#define OVRA_FAKE_MEMBERS(MEMBERS)                                                        \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"") \
      MEMBERS(OVRA_FAKE_MEMBER_) _Pragma("GCC diagnostic pop")
#define OVRA_FAKE_MEMBER_(Row, name, parameters, ...)                  \
  HRESULT name parameters override {                                   \
    return ::ovra::testing::UnexpectedMemberCall(__PRETTY_FUNCTION__); \
  }
