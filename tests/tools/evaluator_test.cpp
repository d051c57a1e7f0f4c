// Statements evaluated over IDispatch against the fake tree, printed as text.
#include <gtest/gtest.h>

#include "ovractl_fixture.h"

namespace ovra {
namespace {

// One run of the tool: each entry of args stands for one command-line argument, and out is the
// complete standard output expected from all of them together. An entry may itself hold several
// statements parted by semicolons.
struct Case {
  std::vector<std::string> args;
  std::string out;
};

// The rows pin down reading and printing together. Names match in any case and the leading Zendor
// may be left out. A string on its own prints raw, but inside an array it is quoted. An
// enumeration value prints as its member name, so writing 0 to Leaf.Mode reads back as
// FAKE_MODE_OFF, while 7 stays a number. Assignments and calls that yield nothing print ok, and an
// empty string still prints its own line, as Label(1) shows.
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
  // The arguments of a row share one run, so a later statement sees what an earlier one assigned.
  // The error text is streamed into the exit code check so that a failing row shows its cause.
  for (const Case& c : cases) {
    RunResult result = Run(c.args);
    EXPECT_EQ(result.code, 0) << Joined(c.args) << "\n" << result.err;
    EXPECT_EQ(result.out, c.out) << Joined(c.args);
  }
}

// A call whose results come back through its parameters prints them as Name = value. Trailing out
// parameters may be omitted or filled with placeholders, with the same result. Given a variable,
// the call writes the new value back: v starts as [1, 2], the first Double makes it [2, 4] and the
// second [4, 8], which the final read confirms.
TEST_F(OvractlTest, InOutAndOutParametersPrintTheirNewValues) {
  const Case cases[] = {
      {{"Double([1, 2, 3])"}, "Values = [2, 4, 6]\n"},
      {{"GetPair(10)"}, "First = 11, Second = 12\n"},
      {{"GetPair(10, 0, 0)"}, "First = 11, Second = 12\n"},  // placeholders for the [out]s
      {{"Increment(41)"}, "Counter = 42\n"},
      // A variable passed by name takes the new value.
      {{"v = [1, 2]", "Double(v)", "Double(v)", "v"},
       "[1, 2]\nValues = [2, 4]\nValues = [4, 8]\n[4, 8]\n"},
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
  // Binding echoes the bound value, here 3, where an assignment to a property would print ok. The
  // full path from Zendor still reaches the real leaf and reads 5, so the variable hides the
  // property without changing it.
  RunResult result = Run({"Leaf = 3", "Leaf", "Zendor.Leaf.Red"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "3\n3\n5\n");
  // A put to the Leaf slot is recorded in this list as putref_Leaf, so an empty list proves that
  // the first statement never reached the object.
  EXPECT_TRUE(state_.calls.empty());
}

TEST_F(OvractlTest, VariablesBindAndAssignmentsReachTheObjects) {
  // The variable c refers to the same object as Leaf rather than a copy: 9 written through c is
  // read back through Leaf.Red. Two bindings in one argument print two lines.
  RunResult result = Run({"c = Leaf", "c.Red = 9", "Leaf.Red", "x = 1; y = x", "y"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "<IFakeLeaf>\nok\n9\n1\n1\n1\n");
  // All five arguments work on a single root; creating one per statement would raise this count.
  EXPECT_EQ(provider_.roots_created, 1);
}

TEST_F(OvractlTest, LiteralsBecomeTheirVariantTypes) {
  // The expected VARIANT type of the literal and its number of array dimensions, which is 0 for
  // anything that is not an array.
  struct Row {
    std::string literal;
    LONG vt;
    LONG dims;
  };
  // An integer takes VT_I4 if it fits and VT_UI4 above 2147483647. An array takes one element type
  // that holds all its members: 1 beside 0xFFFFFFFF gives VT_UI4, but -1 beside it fits neither
  // 32-bit type, so the elements become VARIANTs, as they do for mixed kinds and for an empty
  // array. A null among objects keeps the array VT_DISPATCH, though a lone null is VT_NULL.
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
    // VarType packs both facts in one number, with the type in the low 16 bits and the dimensions
    // above them. For [1, 2] that is 0x2000 | 3 | 0x10000, printed as 73731.
    EXPECT_EQ(result.out, std::to_string(row.vt | (row.dims << 16)) + "\n") << row.literal;
  }
}

// The class name is matched in any case, and the new object can be bound to a variable or assigned
// to a property. Its Red of 7 differs from the 5 of the original leaf, so the last read proves
// that the slot now holds the new object.
TEST_F(OvractlTest, NewCreatesRegisteredClassesByName) {
  RunResult result = Run({"d = new DisplayConfigDetails", "d.Red",
                          "Zendor.Leaf = new displayconfigdetails", "Leaf.Red"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "<IFakeLeaf>\n7\nok\n7\n");
  const ClassInfo* info = FindClassInfo("DisplayConfigDetails");
  ASSERT_NE(info, nullptr);
  // These two checks are ASSERTs because the next lines dereference info and index the list; going
  // on after a failure would crash the test program.
  ASSERT_EQ(provider_.instances.size(), 2u);
  EXPECT_EQ(provider_.instances[0], info->clsid);
  // Only the assignment through Zendor.Leaf appears here, and as a putref, the form COM uses to
  // set an object reference. Binding d leaves no entry.
  EXPECT_EQ(state_.calls, std::vector<std::string>{"putref_Leaf(object)"});
}

// Assigning null to an object property also goes out as a putref. The last read gives 0 instead of
// the 3 written at the start, so the earlier leaf is no longer what the path reaches.
TEST_F(OvractlTest, NullPutEmptiesAnObjectSlot) {
  RunResult result = Run({"Leaf.Red = 3", "Zendor.Leaf = null", "Leaf.Red"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "ok\nok\n0\n");
  EXPECT_EQ(state_.calls, std::vector<std::string>{"putref_Leaf(null)"});
}

// A failing statement ends the run with code 1, and what earlier statements printed stays on
// standard output: the first row still shows 5.
TEST_F(OvractlTest, FailuresNameTheStatementAndTheCode) {
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // Errors found while resolving a path, such as an unknown member, are told in words alone.
  // Errors with an HRESULT show its number, its name and the interface member, plus the argument
  // position where one is at fault. Ranges are enforced rather than wrapped: -1 is refused for
  // Leaf.Level, which accepts 0xFFFFFFFF, and 256 is refused as an element for Sum.
  const Row rows[] = {
      {{"Leaf.Red", "Leaf.Fail()"},
       1,
       "5\n",
       "ovractl: statement 2 (Leaf.Fail()): 0x80004003 E_POINTER (IFakeLeaf.Fail)\n"},
      {{"Display.GetEDID(1, 0)"},
       1,
       "",
       "ovractl: statement 1 (Display.GetEDID(1, 0)): 0x80004003 E_POINTER "
       "(IFakeDisplay.GetEDID)\n"},
      {{"Display.Bogus"},
       1,
       "",
       "ovractl: statement 1 (Display.Bogus): no member 'Bogus' on IFakeDisplay\n"},
      {{"Bogus"}, 1, "", "ovractl: statement 1 (Bogus): no member 'Bogus' on IFakeRoot\n"},
      {{"Leaf.Red.Green"},
       1,
       "",
       "ovractl: statement 1 (Leaf.Red.Green): 'Leaf.Red' is not an object (it is a number)\n"},
      {{"Leaf.Level = -1"},
       1,
       "",
       "ovractl: statement 1 (Leaf.Level = -1): 0x8002000A DISP_E_OVERFLOW (the value assigned to "
       "IFakeLeaf.Level)\n"},
      {{"Leaf.Name = \"x\""},
       1,
       "",
       "ovractl: statement 1 (Leaf.Name = \"x\"): 0x80020003 DISP_E_MEMBERNOTFOUND (IFakeLeaf.Name "
       "is "
       "read-only)\n"},
      {{"Sum(\"abc\")"},
       1,
       "",
       "ovractl: statement 1 (Sum(\"abc\")): 0x80020005 DISP_E_TYPEMISMATCH (argument 1 of "
       "IFakeRoot.Sum)\n"},
      {{"Supported(\"x\")"},
       1,
       "",
       "ovractl: statement 1 (Supported(\"x\")): 0x80020005 DISP_E_TYPEMISMATCH (argument 1 of "
       "IFakeRoot.Supported)\n"},
      {{"Sum([1, 2], 3)"},
       1,
       "",
       "ovractl: statement 1 (Sum([1, 2], 3)): 0x8002000E DISP_E_BADPARAMCOUNT (IFakeRoot.Sum "
       "takes 1 "
       "argument)\n"},
      {{"Sum([1, 256])"},
       1,
       "",
       "ovractl: statement 1 (Sum([1, 256])): 0x8002000A DISP_E_OVERFLOW (argument 1 of "
       "IFakeRoot.Sum)\n"},
      {{"Label(9)"},
       1,
       "",
       "ovractl: statement 1 (Label(9)): 0x8002000B DISP_E_BADINDEX (IFakeRoot.Label)\n"},
  };
  for (const Row& row : rows) {
    RunResult result = Run(row.args);
    EXPECT_EQ(result.code, row.code) << Joined(row.args);
    EXPECT_EQ(result.out, row.out) << Joined(row.args);
    // The complete error text is compared, so any change of wording, spacing or punctuation in the
    // messages has to be made here too.
    EXPECT_EQ(result.err, row.err) << Joined(row.args);
  }
}

TEST_F(OvractlTest, IndexingAndRecordsReachElementsAndFields) {
  // Indexes start at 0 and go row first, so Matrix()[1, 2] is the third number of the second row,
  // 12.5. Fields left out of a record literal are 0. Numbers print in decimal however they were
  // written: 0x30200 is 3 * 65536 + 512 = 197120. An array of equal records is typed VT_RECORD,
  // not as an array of VARIANTs.
  RunResult result = Run({"Children()[1].Red", "Matrix()[1, 2]", "[10, 20][1]",
                          "p = SourceDisplayPair{SourceID: 3, DisplayID: 0x30200}", "p.DisplayID",
                          "[p, SourceDisplayPair{}][1]", "VarType([p, p])", "VarType(p)"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out,
            "1\n12.5\n20\n{SourceID: 3, DisplayID: 197120}\n197120\n"
            "{SourceID: 0, DisplayID: 0}\n" +
                std::to_string(VT_ARRAY | VT_RECORD | (1 << 16)) + "\n" +
                std::to_string(VT_RECORD) + "\n");

  // These mistakes show up only when the statement is evaluated, since they depend on the value
  // being indexed or the kind of index. They therefore exit with 1 and name a statement, even the
  // one whose message also gives a column.
  const std::pair<std::string, std::string> failures[] = {
      {"[1, 2][2]", "index 2 is outside [...] (0 to 1)"},
      {"Matrix()[1]", "'Matrix(...)' has 2 dimensions; give an index per dimension"},
      {"Leaf.Red[0]", "'Leaf.Red' is not an array (it is a number)"},
      {"[1][\"x\"]", "column 5: an index is a number"},
      {"SourceDisplayPair{}.Bogus", "no field 'Bogus' in record SourceDisplayPair"},
  };
  for (const auto& [statement, message] : failures) {
    RunResult failed = Run({statement});
    EXPECT_EQ(failed.code, 1) << statement;
    EXPECT_EQ(failed.err, "ovractl: statement 1 (" + statement + "): " + message + "\n");
  }
}

TEST_F(OvractlTest, ArrayShapesAndNamesAreCheckedBeforeAnythingRuns) {
  struct Row {
    std::string bad;
    std::string err;
  };
  // Shapes, class names and record names can be judged from the text alone, unlike object members,
  // which are looked up when the statement runs. The message names the argument and a column
  // counted from 1. The source line is indented by two spaces, so the caret for column 10 comes
  // after 11 spaces.
  const Row rows[] = {
      {"[[1, 2], [3]]",
       "column 10: the rows of a two-dimensional array must have the same length\n"
       "  [[1, 2], [3]]\n           ^\n"},
      {"[[[1]]]", "column 3: arrays have at most two dimensions\n  [[[1]]]\n    ^\n"},
      {"[1, [2]]",
       "column 5: a row ([...]) cannot follow a value; a two-dimensional array holds only rows\n"
       "  [1, [2]]\n      ^\n"},
      {"[[1], 2]",
       "column 7: a two-dimensional array holds only rows ([...])\n  [[1], 2]\n        ^\n"},
      {"new Bogus", "column 1: no registered class 'Bogus'\n  new Bogus\n  ^\n"},
      {"Sum(Nothing{X: 1})", "column 5: no record type 'Nothing'\n  Sum(Nothing{X: 1})\n      ^\n"},
      {"Leaf.Red[1, 2, 3]",
       "column 16: an index has at most two parts ([row, column])\n"
       "  Leaf.Red[1, 2, 3]\n                 ^\n"},
  };
  for (const Row& row : rows) {
    // The first statement would print; nothing runs.
    RunResult result = Run({"Leaf.Red", row.bad});
    // The exit code differs from that of a failed statement, and the output is empty although the
    // first argument is valid on its own.
    EXPECT_EQ(result.code, script::kExitUsage) << row.bad;
    EXPECT_EQ(result.out, "") << row.bad;
    EXPECT_EQ(result.err, "ovractl: argument 2: " + row.err) << row.bad;
  }
}

TEST_F(OvractlTest, ASyntaxErrorRunsNoStatement) {
  // The valid call comes first on purpose: if arguments were parsed and run one at a time, it
  // would print ok before the error was found.
  RunResult result = Run({"Nothing()", "Display.(1)"});
  EXPECT_EQ(result.code, script::kExitUsage);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ovractl: argument 2: column 9: expected a member name after '.', found '('\n"
            "  Display.(1)\n"
            "          ^\n");
  EXPECT_TRUE(state_.calls.empty());
  // Parsing is finished before the root is requested, so a typing mistake does not start the
  // server.
  EXPECT_EQ(provider_.roots_created, 0);
}

TEST_F(OvractlTest, AnUnreachableServerExitsWithThree) {
  provider_.root_failure = CO_E_SERVER_EXEC_FAILURE;
  // The root is created when a statement first needs it. The literal 1 does not, so it prints
  // normally, and the failure is charged to statement 2.
  RunResult result = Run({"1", "Leaf.Red"});
  EXPECT_EQ(result.code, script::kExitUnreachable);
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(
      result.err,
      "ovractl: statement 2 (Leaf.Red): could not reach or start the server (creating Zendor): "
      "0x80080005 CO_E_SERVER_EXEC_FAILURE\n");
}

TEST_F(OvractlTest, EnumerationNamesDoNotNeedTheServer) {
  // Creation of the root is set to fail, so any attempt to reach it would turn the exit code
  // non-zero.
  provider_.root_failure = CO_E_SERVER_EXEC_FAILURE;
  RunResult result = Run({"FAKE_MODE_AUTO"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "FAKE_MODE_AUTO\n");
}

TEST_F(OvractlTest, CommandLineUsage) {
  // in_out and in_err are fragments searched for in the output, not whole texts, so a row can name
  // just the telling part of a message.
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string in_out;
    std::string in_err;
  };
  // Most rows check that bad arguments are refused with code 2 and a message naming the limit or
  // the nearest known word, for example 70000 against a VCP range of 0 to 65535. A double dash
  // ends the options, which lets -1 through as a statement.
  const Row rows[] = {
      {{}, 2, "", "no statement given"},
      {{"--json"}, 2, "", "no statement given"},
      {{"--bogus", "1"}, 2, "", "unknown option '--bogus'"},
      {{"--help"}, 0, "usage: ovractl [OPTIONS] STATEMENT...", ""},
      // Options are options wherever they stand; "-v" is not a number.
      {{"members", "--help"}, 0, "usage: ovractl [--json] members [PATH]", ""},
      {{"Leaf.Red", "--json"},
       0,
       "{\"results\": [{\"statement\": \"Leaf.Red\", \"value\": 5}]}",
       ""},
      {{"-v"}, 2, "", "unknown option '-v'"},
      {{"modes", "--bogus"}, 2, "", "modes: unknown option '--bogus'"},
      {{"layout", "extend", "1", "2", "--primary"}, 2, "", "--primary takes 1 value"},
      {{"layout", "tile", "1"}, 2, "", "layout takes extend, clone or single, not 'tile'"},
      {{"layout", "clnoe", "1"}, 2, "", "did you mean 'clone'?"},
      {{"getvcp", "0x30300"}, 2, "", "getvcp takes a display ID and a VCP code or name"},
      {{"getvcp", "0x30300", "brightnes"}, 2, "", "did you mean 'Brightness'?"},
      {{"setvcp", "0x30300", "0x10", "70000"}, 2, "", "a VCP value is 0 to 65535"},
      {{"gamma", "1", "1.0:2.0"}, 2, "", "is not R:G:B"},
      {{"gamma", "1", "9"}, 2, "", "9 is outside 0.40 to 5.00"},
      {{"brightness", "x"}, 2, "", "'x' is not a display ID"},
      {{"--version"}, 0, "ovractl " OVRA_VERSION " (ovraSDKLib 1.0)", ""},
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
    EXPECT_NE(result.out.find(row.in_out), std::string::npos) << Joined(row.args) << "\n"
                                                              << result.out;
    EXPECT_NE(result.err.find(row.in_err), std::string::npos) << Joined(row.args) << "\n"
                                                              << result.err;
  }
}

// A stand-in for a remote object: every call is counted, as each would be a
// request, and objects it hands out are wrapped the same way.
class CountedObject : public ComObject<CountedObject, IDispatch> {
 public:
  // One set of counters is shared by the root wrapper and by every wrapper made from its results,
  // so the figures cover the whole run.
  struct Counts {
    int names = 0;
    int type_infos = 0;
    int invokes = 0;
  };
  // Takes over the reference in inner but merely borrows counts, which must outlive this object
  // and all wrappers it hands out.
  CountedObject(ComPtr<IDispatch> inner, Counts* counts)
      : inner_(std::move(inner)), counts_(counts) {}

  HRESULT GetTypeInfoCount(UINT* count) override { return inner_->GetTypeInfoCount(count); }
  // Counts the fetch of the type description. The ITypeInfo itself is passed on unwrapped, so
  // later questions to it are not counted.
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    ++counts_->type_infos;
    return inner_->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    ++counts_->names;
    return inner_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep, UINT* arg_err) override {
    ++counts_->invokes;
    HRESULT hr = inner_->Invoke(dispid, iid, lcid, flags, params, result, excep, arg_err);
    // Only an object returned directly is wrapped. Objects inside an array or passed back through
    // parameters come out as they are, and calls on them would go uncounted.
    if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal) {
      // Attach takes over the reference that result already holds without adding one, and Detach
      // below gives the wrapper's own reference to the caller. The result thus still carries
      // exactly one reference to release.
      ComPtr<IDispatch> inner = ComPtr<IDispatch>::Attach(result->pdispVal);
      result->pdispVal = MakeComObject<CountedObject>(std::move(inner), counts_).Detach();
    }
    return hr;
  }

 private:
  ComPtr<IDispatch> inner_;
  Counts* counts_;
};

class CountingRootProvider : public FakeRootProvider {
 public:
  using FakeRootProvider::FakeRootProvider;
  // Creates the root as the base provider does, then wraps it so that counting starts with the
  // very first call. A failure is returned unchanged, with root left unwritten.
  HRESULT CreateRoot(IDispatch** root) override {
    IDispatch* inner = nullptr;
    HRESULT hr = FakeRootProvider::CreateRoot(&inner);
    if (FAILED(hr)) return hr;
    *root = MakeComObject<CountedObject>(ComPtr<IDispatch>::Attach(inner), &counts).Detach();
    return S_OK;
  }
  // The wrappers point into this member, so the provider has to live longer than any object
  // obtained from it.
  CountedObject::Counts counts;
};

// A repeated property get costs one call however often it runs, on a
// variable or from the root; names the library describes cost no look-up.
TEST_F(OvractlTest, RepeatedStatementsMakeOneCallEach) {
  struct Row {
    std::vector<std::string> args;
    int invokes, names, type_infos;
  };
  std::vector<std::string> on_variable = {"d = Display"};
  std::vector<std::string> from_root;
  // The spelling alternates between two cases, so the figures below also show that a change of
  // case brings no extra name look-up.
  for (int i = 0; i < 100; ++i) {
    on_variable.push_back("d.Error");
    from_root.push_back(i % 2 ? "Display.Error" : "display.error");
  }
  // From the variable, one get of Display and 100 of Error make 101 calls. From the root, each of
  // the 100 statements gets Display and then Error, which makes 200. The last row has three
  // statements of two calls each, so 6. The type description is fetched once per run in every row.
  const Row rows[] = {
      {on_variable, 101, 0, 1},
      {from_root, 200, 0, 1},
      {{"Leaf.Red = 1", "Leaf.Red", "Leaf.Red = 2"}, 6, 0, 1},
  };
  for (const Row& row : rows) {
    // A new provider for each row starts the counters at zero. It is declared before the binding
    // that points to it, so it is also destroyed after it.
    CountingRootProvider provider(&state_);
    script::ClientBinding binding;
    binding.roots = &provider;
    std::ostringstream out, err;
    EXPECT_EQ(script::RunOvractl(row.args, out, err, binding), 0) << err.str();
    EXPECT_EQ(provider.counts.invokes, row.invokes) << row.args.back();
    EXPECT_EQ(provider.counts.names, row.names) << row.args.back();
    EXPECT_EQ(provider.counts.type_infos, row.type_infos) << row.args.back();
  }
}

TEST_F(OvractlTest, ErrorMasksNameTheirBits) {
  // The mask is printed as a number followed by its set bits from low to high. In the last row 8 +
  // 8192 + 65536 = 73736; the first two bits have names, and the third is shown as 0x10000. A mask
  // of 0 has no names, so the text is a bare 0 and the JSON list is empty.
  const struct {
    ULONG mask;
    std::string text, json;
  } rows[] = {
      {0, "0\n",
       "{\"results\": [{\"statement\": \"Display.Error\", \"value\": 0, \"names\": []}]}\n"},
      {8192, "8192 FAKE_INVALID_DISPLAY_ID\n",
       "{\"results\": [{\"statement\": \"Display.Error\", \"value\": 8192, \"names\": "
       "[\"FAKE_INVALID_DISPLAY_ID\"]}]}\n"},
      {8 | 8192 | 0x10000, "73736 FAKE_EDID_FAILED|FAKE_INVALID_DISPLAY_ID|0x10000\n",
       "{\"results\": [{\"statement\": \"Display.Error\", \"value\": 73736, \"names\": "
       "[\"FAKE_EDID_FAILED\", \"FAKE_INVALID_DISPLAY_ID\", \"0x10000\"]}]}\n"},
  };
  for (const auto& row : rows) {
    state_.display_error = row.mask;
    EXPECT_EQ(Run({"Display.Error"}).out, row.text);
    EXPECT_EQ(Run({"--json", "Display.Error"}).out, row.json);
  }
  // Only the Error property: another number of the same value stays a number.
  EXPECT_EQ(Run({"Leaf.Level = 8192", "Leaf.Level"}).out, "ok\n8192\n");
}

// --json prints one document whatever fails, and every error object has a code.
TEST_F(OvractlTest, JsonFailuresAreOneDocumentWithACode) {
  // A parse error is located by argument and column, a failed statement by its number. The --json
  // option is not counted, so the ragged array is argument 2. Errors that plain text reports
  // without a code get one here: E_INVALIDARG for parse errors, DISP_E_UNKNOWNNAME for a missing
  // member.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out;
  } rows[] = {
      {{"--json", "Display.("},
       script::kExitUsage,
       "{\"results\": [], \"error\": {\"argument\": 1, \"column\": 9, \"source\": \"Display.(\", "
       "\"message\": \"argument 1: column 9: expected a member name after '.', found '('\", "
       "\"code\": \"0x80070057\", \"name\": \"E_INVALIDARG\"}}\n"},
      // A ragged array in a later argument: found before anything runs.
      {{"--json", "1", "[[1, 2], [3]]"},
       script::kExitUsage,
       "{\"results\": [], \"error\": {\"argument\": 2, \"column\": 10, \"source\": \"[[1, 2], "
       "[3]]\", "
       "\"message\": \"argument 2: column 10: the rows of a two-dimensional array must have the "
       "same "
       "length\", \"code\": \"0x80070057\", \"name\": \"E_INVALIDARG\"}}\n"},
      {{"--json", "Display.Bogus"},
       script::kExitStatementFailed,
       "{\"results\": [], \"error\": {\"statement\": 1, \"source\": \"Display.Bogus\", "
       "\"message\": "
       "\"statement 1 (Display.Bogus): no member 'Bogus' on IFakeDisplay\", \"code\": "
       "\"0x80020006\", "
       "\"name\": \"DISP_E_UNKNOWNNAME\"}}\n"},
  };
  for (const auto& row : rows) {
    RunResult result = Run(row.args);
    EXPECT_EQ(result.code, row.code) << Joined(row.args);
    EXPECT_EQ(result.out, row.out) << Joined(row.args);
  }
}

// Results are written in whole buffers; a terminal gets each line when it is ready.
TEST_F(OvractlTest, OutputIsFlushedPerStatementOnlyOnATerminal) {
  // Flushing an ostream calls sync on its buffer, so counting those calls counts the flushes. The
  // text is still collected by the base class.
  struct CountingBuffer : std::stringbuf {
    int syncs = 0;
    int sync() override { return ++syncs, std::stringbuf::sync(); }
  };
  for (bool interactive : {false, true}) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    script::ClientBinding binding;
    binding.roots = &provider_;
    // The stream is an ordinary ostream in both rounds; this flag alone decides whether the tool
    // flushes.
    binding.interactive = interactive;
    EXPECT_EQ(script::RunOvractl({"1", "2", "3"}, out, err, binding), 0);
    EXPECT_EQ(buffer.str(), "1\n2\n3\n");
    // Three statements give three flushes when interactive. Otherwise there is none at all, not
    // even at the end, so the owner of the stream has to flush it.
    EXPECT_EQ(buffer.syncs, interactive ? 3 : 0) << interactive;
  }
}

// The client library's own message reaches the user, hint included.
TEST_F(OvractlTest, ACreationFailureShowsTheClientLibrarysMessage) {
  // Overrides only the explanatory text; creation itself still fails through the root_failure set
  // below.
  struct Provider : FakeRootProvider {
    using FakeRootProvider::FakeRootProvider;
    std::string LastFailure() const override { return "class {X} has no local server registered"; }
  } provider(&state_);
  provider.root_failure = REGDB_E_CLASSNOTREG;
  script::ClientBinding binding;
  binding.roots = &provider;
  std::ostringstream out, err;
  // An unregistered class counts as unreachable, just like a server that fails to start, and the
  // provider's text follows the error name after a colon.
  EXPECT_EQ(script::RunOvractl({"Display.Error"}, out, err, binding), script::kExitUnreachable);
  EXPECT_EQ(err.str(),
            "ovractl: statement 1 (Display.Error): could not reach or start the server (creating "
            "Zendor): "
            "0x80040154 REGDB_E_CLASSNOTREG: class {X} has no local server registered\n");
}

// A failure the server may explain brings its last errors; a changed
// OVRA_MACHINE is pointed out.
TEST_F(OvractlTest, FailuresShowTheServersRecentErrorsAndAStaleProfile) {
  control_.connected = true;
  control_.info.pid = 7;
  control_.info.log_file = "/state/ovraSDK.log";
  control_.info.recent_errors = {"ovra simulated driver: tv.json: unknown connector \"hdmi2\""};
  ::unsetenv("OVRA_MACHINE");
  // OVRA_MACHINE is cleared before this run because a value inherited from the environment could
  // add the profile warning to the exact text expected here.
  RunResult failed = Run({"Leaf.Fail()"}, true);
  EXPECT_EQ(failed.err,
            "ovractl: statement 1 (Leaf.Fail()): 0x80004003 E_POINTER (IFakeLeaf.Fail); the server "
            "reports:\n"
            "  ovra simulated driver: tv.json: unknown connector \"hdmi2\"\n"
            "  (server log: /state/ovraSDK.log)\n");
  RunResult named = Run({"Display.Bogus"}, true);  // the statement's own mistake
  EXPECT_EQ(named.err, "ovractl: statement 1 (Display.Bogus): no member 'Bogus' on IFakeDisplay\n");

  // With no recent errors and no profile recorded for the server, the variable set next is the
  // only thing left to report. The statement succeeds, so the warning goes to standard error and
  // the 5 on standard output is undisturbed.
  control_.info.recent_errors.clear();
  ::setenv("OVRA_MACHINE", "/profiles/tv.json", 1);
  RunResult stale = Run({"Leaf.Red"}, true);
  ::unsetenv("OVRA_MACHINE");
  EXPECT_EQ(stale.out, "5\n");
  EXPECT_EQ(
      stale.err,
      "ovractl: warning: the running server (pid 7) uses the built-in machine, not the machine "
      "profile "
      "/profiles/tv.json (OVRA_MACHINE); it is read when the server starts: run 'ovractl shutdown' "
      "first\n");
  // The server now reports the same profile as the variable, so there is nothing to warn about.
  control_.info.machine_profile = "/profiles/tv.json";
  ::setenv("OVRA_MACHINE", "/profiles/tv.json", 1);
  EXPECT_EQ(Run({"Leaf.Red"}, true).err, "");
  // A driver component that reads no machine profile has none to be stale.
  control_.info.machine_profile = "";
  // OVRA_MACHINE is still set and the server again reports no profile, as in the run that warned;
  // the driver source is what makes the difference.
  control_.info.driver_source = "kernel: /sys, /dev";
  EXPECT_EQ(Run({"Leaf.Red"}, true).err, "");
  ::unsetenv("OVRA_MACHINE");
}

}  // namespace
}  // namespace ovra
