// Runs ovractl command lines in-process against the fake tree.
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "fake_tree.h"
#include "tools/script/commands.h"

namespace ovra {

// Each Run binds the fixture's provider, and on request its server control, to one ovractl call
// and returns the exit code with both output texts.
struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

class OvractlTest : public ::testing::Test {
 protected:
  // Registers the fake library before each test body; repeated calls do no further work.
  void SetUp() override { FakeTypeLibrary(); }

  RunResult Run(std::vector<std::string> args, bool with_control = false) {
    script::ClientBinding binding;
    binding.roots = &provider_;
    // Null by default, so a test must ask for a server control.
    binding.control = with_control ? &control_ : nullptr;
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.code = script::RunOvractl(args, out, err, binding);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  static std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " | ") + a;
    return text;
  }

  FakeTreeState state_;
  // Shares state_ with the test, so changes made between runs reach the next tree.
  FakeRootProvider provider_{&state_};
  FakeServerControl control_;
};

}  // namespace ovra
