// Statement pipelining against the fake tree: the same output, exit code and
// calls as the statements one by one, in fewer units.
#include <gtest/gtest.h>

#include <sstream>

#include "fake_tree.h"
#include "tools/script/commands.h"

namespace ovra {
namespace {

// Counts the units of calls the session sends (one frame each over the wire).
class CountingProvider : public FakeRootProvider {
 public:
  using FakeRootProvider::FakeRootProvider;
  HRESULT CreateRoot(IDispatch** root) override {
    ++root_attempts;
    return FakeRootProvider::CreateRoot(root);
  }
  HRESULT CallAll(std::span<const script::BatchCall> calls, script::BatchCallMode mode,
                  std::vector<script::BatchCallResult>* results) override {
    units.push_back(calls.size());
    return script::CallOneByOne(calls, mode, results);
  }
  std::vector<std::size_t> units;  // the calls of each unit
  int root_attempts = 0;
};

struct Outcome {
  int code = -1;
  std::string out, err;
  std::vector<std::string> calls;  // what the fake tree recorded
  std::vector<std::size_t> units;
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeTypeLibrary(); }

  // The command line on a fresh tree; display_error is IFakeDisplay.Error.
  static Outcome Run(std::vector<std::string> args, bool pipelined, ULONG display_error = 0) {
    if (!pipelined) args.insert(args.begin(), "--no-pipeline");
    FakeTreeState state;
    state.display_error = display_error;
    CountingProvider provider(&state);
    script::ClientBinding binding;
    binding.roots = &provider;
    std::ostringstream out, err;
    Outcome outcome;
    outcome.code = script::RunOvractl(args, out, err, binding);
    outcome.out = out.str();
    outcome.err = err.str();
    outcome.calls = state.calls;
    outcome.units = provider.units;
    return outcome;
  }

  static std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " | ") + a;
    return text;
  }
};

TEST_F(PipelineTest, ScriptsGiveWhatTheirStatementsGiveOneByOne) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::size_t> units;  // pipelined
  };
  const Case cases[] = {
      // Reads and puts of one unit; a variable bound to a result still to come.
      {{"Leaf.Red", "Leaf.Red = 7", "l = Leaf", "l.Mode", "l.Level = 3", "l.Red", "Leaf.Name"},
       {10}},
      // A failing put ends the run: the putref after it does not run.
      {{"Leaf.Red = 3", "Leaf.Red = \"three\"", "Zendor.Leaf = null"}, {5}},
      {{"--json", "Leaf.Level = 2", "Leaf.Level = -1", "Zendor.Leaf = null"}, {5}},
      // A value still to come as an argument: the unit goes first, then the call.
      {{"i = Leaf.Level", "Supported(i)", "Leaf.Red"}, {2, 2}},
      // An element of a result still to come: the call is answered first.
      {{"c = Children()", "c[1].Red", "c[0].Red = 9", "c[1]"}, {1, 2}},
      // Literals and enumeration members need no call; a record literal's fields.
      {{"Leaf.Mode = FAKE_MODE_AUTO", "FAKE_MODE_OFF", "[1, 2]",
        "p = SourceDisplayPair{SourceID: 1, DisplayID: 0x30200}", "p.DisplayID", "Leaf.Mode"},
       {4}},
      // Rebinding a variable whose object a queued put still needs.
      {{"a = Leaf", "a.Red = 4", "a = 1", "a", "Leaf.Red"}, {4}},
      // A name the library lacks is asked of the object, after what is queued.
      {{"Leaf.Red", "Leaf.Colour"}, {2}},
      {{"Zendor.Leaf = null", "Leaf", "Leaf.Red = 2"}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const Outcome one_by_one = Run(c.args, false);
    const Outcome pipelined = Run(c.args, true);
    EXPECT_EQ(pipelined.code, one_by_one.code);
    EXPECT_EQ(pipelined.out, one_by_one.out);
    EXPECT_EQ(pipelined.err, one_by_one.err);
    EXPECT_EQ(pipelined.calls, one_by_one.calls);
    EXPECT_EQ(pipelined.units, c.units);
    EXPECT_TRUE(one_by_one.units.empty());
  }
}

TEST_F(PipelineTest, AStatementWhoseValueMayEndTheRunIsAnsweredBeforeTheNextCall) {
  struct Case {
    std::vector<std::string> args;
    ULONG display_error;
  };
  const Case cases[] = {
      // --strict: a mask that is not 0 ends the run before the putref.
      {{"--strict", "Leaf.Red = 1", "Display.Error", "Zendor.Leaf = null"}, 8},
      {{"--strict", "Leaf.Red = 1", "Display.Error", "Zendor.Leaf = null"}, 0},
      // A mask that blames the display ID asks about the driver before going on.
      {{"Leaf.Red = 1", "Display.Error", "Zendor.Leaf = null"}, 8192},
      // A call that gives nothing, too.
      {{"Nothing()", "Zendor.Leaf = null"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args) + " with Error " + std::to_string(c.display_error));
    const Outcome one_by_one = Run(c.args, false, c.display_error);
    const Outcome pipelined = Run(c.args, true, c.display_error);
    EXPECT_EQ(pipelined.code, one_by_one.code);
    EXPECT_EQ(pipelined.out, one_by_one.out);
    EXPECT_EQ(pipelined.err, one_by_one.err);
    EXPECT_EQ(pipelined.calls, one_by_one.calls);
  }
  EXPECT_EQ(Run({"--strict", "Leaf.Red = 1", "Display.Error", "Zendor.Leaf = null"}, true, 8).code,
            script::kExitStatementFailed);
}

TEST_F(PipelineTest, ARootThatCannotBeCreatedIsAskedForOnce) {
  FakeTreeState state;
  CountingProvider provider(&state);
  provider.root_failure = CO_E_SERVER_EXEC_FAILURE;
  script::ClientBinding binding;
  binding.roots = &provider;
  std::ostringstream out, err;
  EXPECT_EQ(script::RunOvractl({"Leaf.Red", "Leaf.Mode"}, out, err, binding),
            script::kExitUnreachable);
  EXPECT_EQ(provider.root_attempts, 1);
  EXPECT_NE(err.str().find("statement 1 (Leaf.Red): could not reach or start the server"),
            std::string::npos)
      << err.str();
}

TEST_F(PipelineTest, LongScriptsGoInUnitsOfBoundedSize) {
  std::vector<std::string> args = {"l = Leaf"};
  for (int i = 0; i < 1200; ++i) args.push_back("l.Level = " + std::to_string(i));
  args.push_back("Leaf.Level");
  const Outcome pipelined = Run(args, true);
  EXPECT_EQ(pipelined.code, 0) << pipelined.err;
  EXPECT_TRUE(pipelined.out.ends_with("ok\n1199\n"));
  std::size_t calls = 0;
  for (std::size_t unit : pipelined.units) {
    EXPECT_LE(unit, 256u);
    calls += unit;
  }
  EXPECT_EQ(calls, 1 + 1200 + 2u);
}

}  // namespace
}  // namespace ovra
