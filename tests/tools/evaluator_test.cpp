// Statements evaluated over IDispatch against the fake tree, printed as text.
#include <gtest/gtest.h>

#include "ovractl_fixture.h"

namespace ovra {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string out;
};

TEST_F(OvractlTest, StatementsPrintOneLineEach) {
  const Case cases[] = {
      {{"Leaf.Red"}, "5\n"},
      {{"Zendor.Leaf.Red"}, "5\n"},
      {{"zendor"}, "<IFakeRoot>\n"},
      {{"Leaf.Mode"}, "FAKE_MODE_ON\n"},
      {{"Leaf.Mode = FAKE_MODE_AUTO", "Leaf.Mode"}, "ok\nFAKE_MODE_AUTO\n"},
      {{"Leaf.Mode = 0", "leaf.mode"}, "ok\nFAKE_MODE_OFF\n"},
      {{"Leaf.Mode = 7", "Leaf.Mode"}, "ok\n7\n"},  // no member of that value
      {{"Leaf.Name"}, "leaf \"one\"\n"},
      {{"Leaf.Level = 0xFFFFFFFF", "Leaf.Level"}, "ok\n4294967295\n"},
      {{"Display.GetEDID(0x30200, 3)"}, "00ffffffffffff03\n"},
      {{"Display.Error"}, "0\n"},
      {{"Sum([1, 2, 3])"}, "6\n"},
      {{"Sum([])"}, "0\n"},
      {{"Supported(0x30200)", "Supported(1)"}, "true\nfalse\n"},
      {{"Corner([[1, 2], [3, 4]])"}, "2\n"},
      {{"Join([\"a\", \"b\", \"c\"])"}, "a+b+c\n"},
      {{"Children()"}, "[<IFakeLeaf>, <IFakeLeaf>]\n"},
      {{"Matrix()"}, "[[0.5, 1.5, 2.5], [10.5, 11.5, 12.5]]\n"},
      {{"Label(2) = \"two\"", "Label(2)", "Label(1)"}, "ok\ntwo\n\n"},
      {{"Nothing()"}, "ok\n"},
      {{"[\"a\", 1, true, null, 2.5]"}, "[\"a\", 1, true, null, 2.5]\n"},
      {{"\"plain\""}, "plain\n"},
      {{"MONITOR_ON", "OVRA_DISPLAYTYPE_HDMI"}, "MONITOR_ON\nOVRA_DISPLAYTYPE_HDMI\n"},
      {{"-7; 0x10; 1e3"}, "-7\n16\n1000\n"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.args);
    EXPECT_EQ(result.code, 0) << Joined(c.args) << "\n" << result.err;
    EXPECT_EQ(result.out, c.out) << Joined(c.args);
  }
}

TEST_F(OvractlTest, InOutAndOutParametersPrintTheirNewValues) {
  const Case cases[] = {
      {{"Double([1, 2, 3])"}, "Values = [2, 4, 6]\n"},
      {{"GetPair(10)"}, "First = 11, Second = 12\n"},
      {{"GetPair(10, 0, 0)"}, "First = 11, Second = 12\n"},  // placeholders for the [out]s
      {{"Increment(41)"}, "Counter = 42\n"},
      // A variable passed by name takes the new value.
      {{"v = [1, 2]", "Double(v)", "Double(v)", "v"}, "[1, 2]\nValues = [2, 4]\nValues = [4, 8]\n[4, 8]\n"},
      {{"n = 1", "Increment(n)", "n"}, "1\nCounter = 2\n2\n"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.args);
    EXPECT_EQ(result.code, 0) << Joined(c.args) << "\n" << result.err;
    EXPECT_EQ(result.out, c.out) << Joined(c.args);
  }
}

// A single name on the left binds a variable, even one that shadows a property
// of the root; a dotted path assigns.
TEST_F(OvractlTest, ASingleNameOnTheLeftBindsAVariable) {
  RunResult result = Run({"Leaf = 3", "Leaf", "Zendor.Leaf.Red"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "3\n3\n5\n");
  EXPECT_TRUE(state_.calls.empty());
}

TEST_F(OvractlTest, VariablesBindAndAssignmentsReachTheObjects) {
  RunResult result = Run({"c = Leaf", "c.Red = 9", "Leaf.Red", "x = 1; y = x", "y"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "<IFakeLeaf>\nok\n9\n1\n1\n1\n");
  EXPECT_EQ(provider_.roots_created, 1);
}

TEST_F(OvractlTest, LiteralsBecomeTheirVariantTypes) {
  struct Row {
    std::string literal;
    LONG vt;
    LONG dims;
  };
  const Row rows[] = {
      {"1", VT_I4, 0},
      {"-2147483648", VT_I4, 0},
      {"2147483648", VT_UI4, 0},
      {"0xFFFFFFFF", VT_UI4, 0},
      {"1.5", VT_R8, 0},
      {"\"s\"", VT_BSTR, 0},
      {"true", VT_BOOL, 0},
      {"null", VT_NULL, 0},
      {"FAKE_MODE_AUTO", VT_I4, 0},
      {"Leaf", VT_DISPATCH, 0},
      {"[1, 2]", VT_ARRAY | VT_I4, 1},
      {"[1, 0xFFFFFFFF]", VT_ARRAY | VT_UI4, 1},
      {"[-1, 0xFFFFFFFF]", VT_ARRAY | VT_VARIANT, 1},
      {"[1.5, 2.5]", VT_ARRAY | VT_R8, 1},
      {"[\"a\", \"b\"]", VT_ARRAY | VT_BSTR, 1},
      {"[true]", VT_ARRAY | VT_BOOL, 1},
      {"[Leaf, null]", VT_ARRAY | VT_DISPATCH, 1},
      {"[1, \"a\"]", VT_ARRAY | VT_VARIANT, 1},
      {"[]", VT_ARRAY | VT_VARIANT, 1},
      {"[[1, 2], [3, 4]]", VT_ARRAY | VT_I4, 2},
  };
  for (const Row& row : rows) {
    RunResult result = Run({"VarType(" + row.literal + ")"});
    EXPECT_EQ(result.code, 0) << row.literal << "\n" << result.err;
    EXPECT_EQ(result.out, std::to_string(row.vt | (row.dims << 16)) + "\n") << row.literal;
  }
}

TEST_F(OvractlTest, NewCreatesRegisteredClassesByName) {
  RunResult result =
      Run({"d = new DisplayConfigDetails", "d.Red", "Zendor.Leaf = new displayconfigdetails", "Leaf.Red"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "<IFakeLeaf>\n7\nok\n7\n");
  const ClassInfo* info = FindClassInfo("DisplayConfigDetails");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(provider_.instances.size(), 2u);
  EXPECT_EQ(provider_.instances[0], info->clsid);
  EXPECT_EQ(state_.calls, std::vector<std::string>{"putref_Leaf(object)"});
}

TEST_F(OvractlTest, NullPutEmptiesAnObjectSlot) {
  RunResult result = Run({"Leaf.Red = 3", "Zendor.Leaf = null", "Leaf.Red"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "ok\nok\n0\n");
  EXPECT_EQ(state_.calls, std::vector<std::string>{"putref_Leaf(null)"});
}

TEST_F(OvractlTest, FailuresNameTheStatementAndTheCode) {
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      {{"Leaf.Red", "Leaf.Fail()"}, 1, "5\n",
       "ovractl: statement 2 (Leaf.Fail()): 0x80004003 E_POINTER (IFakeLeaf.Fail)\n"},
      {{"Display.GetEDID(1, 0)"}, 1, "",
       "ovractl: statement 1 (Display.GetEDID(1, 0)): 0x80004003 E_POINTER (IFakeDisplay.GetEDID)\n"},
      {{"Display.Bogus"}, 1, "", "ovractl: statement 1 (Display.Bogus): no member 'Bogus' on IFakeDisplay\n"},
      {{"Bogus"}, 1, "", "ovractl: statement 1 (Bogus): no member 'Bogus' on IFakeRoot\n"},
      {{"Leaf.Red.Green"}, 1, "",
       "ovractl: statement 1 (Leaf.Red.Green): 'Leaf.Red' is not an object (it is a number)\n"},
      {{"Leaf.Level = -1"}, 1, "",
       "ovractl: statement 1 (Leaf.Level = -1): 0x8002000A DISP_E_OVERFLOW (the value assigned to "
       "IFakeLeaf.Level)\n"},
      {{"Leaf.Name = \"x\""}, 1, "",
       "ovractl: statement 1 (Leaf.Name = \"x\"): 0x80020003 DISP_E_MEMBERNOTFOUND (IFakeLeaf.Name is "
       "read-only)\n"},
      {{"Sum(\"abc\")"}, 1, "",
       "ovractl: statement 1 (Sum(\"abc\")): 0x80020005 DISP_E_TYPEMISMATCH (argument 1 of IFakeRoot.Sum)\n"},
      {{"Supported(\"x\")"}, 1, "",
       "ovractl: statement 1 (Supported(\"x\")): 0x80020005 DISP_E_TYPEMISMATCH (argument 1 of "
       "IFakeRoot.Supported)\n"},
      {{"Sum([1, 2], 3)"}, 1, "",
       "ovractl: statement 1 (Sum([1, 2], 3)): 0x8002000E DISP_E_BADPARAMCOUNT (IFakeRoot.Sum takes 1 "
       "argument)\n"},
      {{"Sum([1, 256])"}, 1, "",
       "ovractl: statement 1 (Sum([1, 256])): 0x8002000A DISP_E_OVERFLOW (argument 1 of IFakeRoot.Sum)\n"},
      {{"Label(9)"}, 1, "", "ovractl: statement 1 (Label(9)): 0x8002000B DISP_E_BADINDEX (IFakeRoot.Label)\n"},
      {{"new Bogus"}, 1, "", "ovractl: statement 1 (new Bogus): no registered class 'Bogus'\n"},
      {{"[[1, 2], [3]]"}, 1, "",
       "ovractl: statement 1 ([[1, 2], [3]]): column 10: the rows of a two-dimensional array must have "
       "the same length\n"},
      {{"[[[1]]]"}, 1, "", "ovractl: statement 1 ([[[1]]]): column 3: arrays have at most two dimensions\n"},
      {{"[1, [2]]"}, 1, "",
       "ovractl: statement 1 ([1, [2]]): column 5: a two-dimensional array holds only rows ([...])\n"},
  };
  for (const Row& row : rows) {
    RunResult result = Run(row.args);
    EXPECT_EQ(result.code, row.code) << Joined(row.args);
    EXPECT_EQ(result.out, row.out) << Joined(row.args);
    EXPECT_EQ(result.err, row.err) << Joined(row.args);
  }
}

TEST_F(OvractlTest, ASyntaxErrorRunsNoStatement) {
  RunResult result = Run({"Nothing()", "Display.(1)"});
  EXPECT_EQ(result.code, script::kExitUsage);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ovractl: argument 2: column 9: expected a member name after '.', found '('\n"
            "  Display.(1)\n"
            "          ^\n");
  EXPECT_TRUE(state_.calls.empty());
  EXPECT_EQ(provider_.roots_created, 0);
}

TEST_F(OvractlTest, AnUnreachableServerExitsWithThree) {
  provider_.root_failure = CO_E_SERVER_EXEC_FAILURE;
  RunResult result = Run({"1", "Leaf.Red"});
  EXPECT_EQ(result.code, script::kExitUnreachable);
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err,
            "ovractl: statement 2 (Leaf.Red): could not reach or start the server (creating Zendor): "
            "0x80080005 CO_E_SERVER_EXEC_FAILURE\n");
}

TEST_F(OvractlTest, EnumerationNamesDoNotNeedTheServer) {
  provider_.root_failure = CO_E_SERVER_EXEC_FAILURE;
  RunResult result = Run({"FAKE_MODE_AUTO"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "FAKE_MODE_AUTO\n");
}

TEST_F(OvractlTest, CommandLineUsage) {
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string in_out;
    std::string in_err;
  };
  const Row rows[] = {
      {{}, 2, "", "no statement given"},
      {{"--json"}, 2, "", "no statement given"},
      {{"--bogus", "1"}, 2, "", "unknown option '--bogus'"},
      {{"--help"}, 0, "usage: ovractl [--json] STATEMENT...", ""},
      {{"--version"}, 0, "ovractl 1.0 (ovraSDKLib 1.0)", ""},
      {{"--", "-1"}, 0, "-1", ""},
      {{"displays", "x"}, 2, "", "displays takes no arguments"},
      {{"members", "a", "b"}, 2, "", "members takes one PATH"},
      {{"members", "x = 1"}, 2, "", "members takes a path"},
      {{"members", "Leaf."}, 2, "", "column 6"},
      {{"notify"}, 2, "", "notify takes device-change or display-change"},
      {{"notify", "reboot"}, 2, "", "unknown notification 'reboot'"},
  };
  for (const Row& row : rows) {
    RunResult result = Run(row.args);
    EXPECT_EQ(result.code, row.code) << Joined(row.args) << "\n" << result.err;
    EXPECT_NE(result.out.find(row.in_out), std::string::npos) << Joined(row.args) << "\n" << result.out;
    EXPECT_NE(result.err.find(row.in_err), std::string::npos) << Joined(row.args) << "\n" << result.err;
  }
}

}  // namespace
}  // namespace ovra
