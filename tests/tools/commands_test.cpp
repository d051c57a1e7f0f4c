// ovractl's JSON documents, `members`, `displays` and the server-level commands.
#include <gtest/gtest.h>

#include "ovractl_fixture.h"

namespace ovra {
namespace {

// Runs ovractl command lines through the fixture and checks exit codes and output text, much of it
// to the character. Statements and member listings work on a fake object tree, the displays
// command reads the displays set in state_, and the server commands talk to a fake control that
// takes part when Run gets true as its second argument. Tests set up state_ or control_ before the
// run that should see it, and the control journals its calls for a final comparison.
TEST_F(OvractlTest, JsonIsOneDocumentForAllStatements) {
  RunResult result = Run({"--json", "Leaf.Red", "Leaf.Mode", "Leaf.Name", "Nothing()", "GetPair(1)",
                          "Display.GetEDID(0x30200, 1)", "Children()", "Matrix()"});
  EXPECT_EQ(result.code, 0) << result.err;
  // Each statement gets one entry in the order given. Nothing() has no value key at all,
  // GetPair(1) reports its out parameters 2 and 3 under "out" instead of "value", and objects
  // appear as their interface names.
  EXPECT_EQ(result.out,
            "{\"results\": ["
            "{\"statement\": \"Leaf.Red\", \"value\": 5}, "
            "{\"statement\": \"Leaf.Mode\", \"value\": \"FAKE_MODE_ON\"}, "
            "{\"statement\": \"Leaf.Name\", \"value\": \"leaf \\\"one\\\"\"}, "
            "{\"statement\": \"Nothing()\"}, "
            "{\"statement\": \"GetPair(1)\", \"out\": {\"First\": 2, \"Second\": 3}}, "
            "{\"statement\": \"Display.GetEDID(0x30200, 1)\", \"value\": [0, 255, 255, 255, 255, "
            "255, 255, 1]}, "
            "{\"statement\": \"Children()\", \"value\": [{\"object\": \"IFakeLeaf\"}, {\"object\": "
            "\"IFakeLeaf\"}]}, "
            "{\"statement\": \"Matrix()\", \"value\": [[0.5, 1.5, 2.5], [10.5, 11.5, 12.5]]}"
            "]}\n");
}

TEST_F(OvractlTest, JsonFailureKeepsTheResultsSoFarAndNamesTheCode) {
  // The third statement would succeed by itself; its absence from the results shows that the run
  // stops at the first failure.
  RunResult result = Run({"--json", "Leaf.Red", "Leaf.Fail()", "Leaf.Red"});
  EXPECT_EQ(result.code, script::kExitStatementFailed);
  // The document is still closed properly after a failure. Statements are numbered from one, so
  // the failing second one is reported as 2, with the code both as hex text and by name.
  EXPECT_EQ(
      result.out,
      "{\"results\": [{\"statement\": \"Leaf.Red\", \"value\": 5}], \"error\": {\"statement\": 2, "
      "\"source\": \"Leaf.Fail()\", \"message\": \"statement 2 (Leaf.Fail()): 0x80004003 E_POINTER "
      "(IFakeLeaf.Fail)\", \"code\": \"0x80004003\", \"name\": \"E_POINTER\"}}\n");
  // The error also goes to the error stream as plain text, even with --json.
  EXPECT_EQ(result.err,
            "ovractl: statement 2 (Leaf.Fail()): 0x80004003 E_POINTER (IFakeLeaf.Fail)\n");
}

TEST_F(OvractlTest, MembersListsDispidsKindsAndTypes) {
  RunResult leaf = Run({"members", "Leaf"});
  EXPECT_EQ(leaf.code, 0) << leaf.err;
  // The getter and setter of a property share a dispid but take a row each, so 1 appears twice for
  // Red. Fail() returns nothing and therefore has no arrow.
  EXPECT_EQ(leaf.out,
            "IFakeLeaf {3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0001}\n"
            "   1  propget    Red() -> long\n"
            "   1  propput    Red([in] long Red)\n"
            "   2  propget    Mode() -> FAKE_MODE\n"
            "   2  propput    Mode([in] FAKE_MODE Mode)\n"
            "   3  propget    Name() -> BSTR\n"
            "   4  method     Fail()\n"
            "   5  propget    Level() -> unsigned long\n"
            "   5  propput    Level([in] unsigned long Level)\n");

  RunResult root = Run({"members"});
  EXPECT_EQ(root.code, 0) << root.err;
  // Lines are searched for one by one, so this checks neither their order nor that the root has no
  // further members.
  for (const char* line : {
           "   1  propget    Display() -> IFakeDisplay*\n",
           "   2  propputref Leaf([in] IFakeLeaf* Leaf)\n",
           "   3  method     Sum([in] SAFEARRAY(unsigned char) Bytes) -> unsigned long\n",
           "   4  method     Double([in, out] SAFEARRAY(unsigned long) Values)\n",
           "   5  propget    Supported([in] unsigned long DisplayID) -> VARIANT_BOOL\n",
           "   8  method     GetPair([in] unsigned long Seed, [out] long First, [out] long "
           "Second)\n",
           "   9  method     Children() -> SAFEARRAY(IFakeLeaf*)\n",
       }) {
    EXPECT_NE(root.out.find(line), std::string::npos) << line << root.out;
  }
}

TEST_F(OvractlTest, MembersInJsonAndOfNonObjects) {
  RunResult json = Run({"--json", "members", "Display"});
  EXPECT_EQ(json.code, 0) << json.err;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // that leaves the rest of the document open.
  EXPECT_EQ(
      json.out.rfind(
          "{\"interface\": \"IFakeDisplay\", \"iid\": \"{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0002}\", "
          "\"members\": [{\"dispid\": 1, \"kind\": \"method\", \"name\": \"GetConnectedDisplays\"",
          0),
      0u)
      << json.out;
  EXPECT_NE(json.out.find(
                "{\"name\": \"DisplayID\", \"type\": \"unsigned long\", \"direction\": \"in\"}"),
            std::string::npos)
      << json.out;

  // Leaf.Red evaluates to a number, which has no members to list; that counts as a failed
  // statement.
  RunResult scalar = Run({"members", "Leaf.Red"});
  EXPECT_EQ(scalar.code, script::kExitStatementFailed);
  EXPECT_EQ(scalar.err, "ovractl: members Leaf.Red: 'Leaf.Red' is not an object\n");
}

class DisplaysTest : public OvractlTest {
 protected:
  void SetUp() override {
    OvractlTest::SetUp();
    // The empty serial of the second display lets the table and JSON tests cover a missing value.
    state_.displays = {
        {0x30200, OVRA_DISPLAYTYPE_HDMI, ACTIVE_PRIMARY, "TV-55", "SN123"},
        {0x1000, OVRA_DISPLAYTYPE_LFP, NOT_ACTIVE, "Panel", ""},
    };
  }
};

TEST_F(DisplaysTest, DisplaysPrintsATable) {
  RunResult result = Run({"displays"});
  EXPECT_EQ(result.code, 0) << result.err;
  // Columns are as wide as their longest cell plus two spaces: the 21 characters of
  // OVRA_DISPLAYTYPE_HDMI make TYPE 23 wide. The last row ends after Panel, without padding for
  // the empty serial.
  EXPECT_EQ(result.out,
            "ID       TYPE                   STATUS          MODEL  SERIAL\n"
            "0x30200  OVRA_DISPLAYTYPE_HDMI  ACTIVE_PRIMARY  TV-55  SN123\n"
            "0x1000   OVRA_DISPLAYTYPE_LFP   NOT_ACTIVE      Panel\n");
}

TEST_F(DisplaysTest, DisplaysInJson) {
  RunResult result = Run({"--json", "displays"});
  EXPECT_EQ(result.code, 0) << result.err;
  // JSON gives ids as decimal numbers, so 0x30200 becomes 197120 and 0x1000 becomes 4096. The
  // empty serial stays as an empty string, keeping the same keys for each display.
  EXPECT_EQ(
      result.out,
      "{\"displays\": [{\"id\": 197120, \"type\": \"OVRA_DISPLAYTYPE_HDMI\", \"status\": "
      "\"ACTIVE_PRIMARY\", \"model\": \"TV-55\", \"serial\": \"SN123\"}, {\"id\": 4096, \"type\": "
      "\"OVRA_DISPLAYTYPE_LFP\", \"status\": \"NOT_ACTIVE\", \"model\": \"Panel\", \"serial\": "
      "\"\"}]}\n");
}

TEST_F(DisplaysTest, ANoDisplayListIsAFailureWithTheErrorMask) {
  state_.connected_displays_fail = true;
  RunResult result = Run({"displays"});
  EXPECT_EQ(result.code, script::kExitStatementFailed);
  // Not even the table header may be printed when the list cannot be read.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ovractl: displays: the connected displays could not be read (Display.Error = 1 "
            "FAKE_LIST_FAILED)\n");
}

TEST_F(DisplaysTest, ANoDisplaysTableHasItsHeader) {
  // An empty list is a success, unlike an unreadable one. With no rows, the columns shrink to the
  // width of their headings.
  state_.displays.clear();
  RunResult result = Run({"displays"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "ID  TYPE  STATUS  MODEL  SERIAL\n");
}

TEST_F(OvractlTest, ServerCommandsWithoutControlAreNotAvailable) {
  // The first element spells out its type so that the compiler can deduce the list's element type;
  // the bare braces after it then convert to it.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"status"}, {"shutdown"}, {"notify", "device-change"}}) {
    RunResult result = Run(args);
    EXPECT_EQ(result.code, script::kExitUnreachable) << Joined(args);
    EXPECT_EQ(result.err, "ovractl: server control not available\n") << Joined(args);
  }
}

TEST_F(OvractlTest, ServerCommandsGoThroughTheControl) {
  control_.lines = {"RegisterDeviceNotification succeeded",
                    "1. Ready for clients to establish connections...", "0. Launching..."};
  control_.info.pid = 4242;
  control_.info.version = "1.0.0";
  control_.info.log_file = "/state/ovraSDK.log";
  RunResult status = Run({"status"}, true);
  EXPECT_EQ(status.code, 0) << status.err;
  // The start time is cut out of the output because the test does not fix it: 9 skips the label
  // "started: " and 19 is the length of the time text. The comparisons below therefore check its
  // place and that it stays the same between runs, not its value.
  const std::string started = status.out.substr(status.out.find("started: ") + 9, 19);
  // Details with nothing to show come out as words: "built-in", "none registered" and "none". The
  // status lines keep the control's order and are indented by two spaces.
  EXPECT_EQ(status.out,
            "process: 4242\nversion: 1.0.0\nstarted: " + started +
                "\nmachine profile: built-in\ndriver component: none registered\nlog: "
                "/state/ovraSDK.log\n"
                "last errors: none\nstatus window:\n  RegisterDeviceNotification succeeded\n"
                "  1. Ready for clients to establish connections...\n  0. Launching...\n");
  control_.info.machine_profile = "/profiles/tv.json";
  control_.info.driver_component =
      "Simulated Driver Interface Component (/opt/ovra/libovra_sim_driver.so)";
  control_.info.recent_errors = {"ovra simulated driver: /profiles/tv.json: bad connector"};
  RunResult json = Run({"--json", "status"}, true);
  EXPECT_EQ(json.out,
            "{\"server\": {\"pid\": 4242, \"version\": \"1.0.0\", \"started\": \"" + started +
                "\", \"machine_profile\": \"/profiles/tv.json\", \"driver_component\": \"Simulated "
                "Driver Interface "
                "Component (/opt/ovra/libovra_sim_driver.so)\", \"log\": \"/state/ovraSDK.log\", "
                "\"last_errors\": [\"ovra simulated driver: /profiles/tv.json: bad connector\"]}, "
                "\"status\": [\"RegisterDeviceNotification succeeded\", \"1. Ready for clients to "
                "establish "
                "connections...\", \"0. Launching...\"]}\n");

  // A driver component that reads no machine profile: what it reads instead.
  control_.info.driver_source = "kernel: /t/sys, /t/dev (OVRA_LINUX_ROOT=/t)";
  // The machine profile set above is still in place, so this also shows that a driver source takes
  // over its line rather than adding one.
  RunResult kernel = Run({"status"}, true);
  EXPECT_NE(kernel.out.find("\nkernel: /t/sys, /t/dev (OVRA_LINUX_ROOT=/t)\ndriver component: "),
            std::string::npos)
      << kernel.out;
  EXPECT_EQ(kernel.out.find("machine profile"), std::string::npos) << kernel.out;
  RunResult kernel_json = Run({"--json", "status"}, true);
  EXPECT_NE(kernel_json.out.find(
                ", \"driver_source\": \"kernel: /t/sys, /t/dev (OVRA_LINUX_ROOT=/t)\", "),
            std::string::npos)
      << kernel_json.out;

  EXPECT_EQ(Run({"notify", "device-change"}, true).out, "ok\n");
  EXPECT_EQ(Run({"notify", "display-change"}, true).out, "ok\n");
  EXPECT_EQ(Run({"shutdown"}, true).out, "ok\n");
  // Each of the four status runs asks for Info and then StatusLines, giving eight entries before
  // the two notifications. The shutdown command arrives as PostOkCommand.
  EXPECT_EQ(control_.calls,
            (std::vector<std::string>{"Info", "StatusLines", "Info", "StatusLines", "Info",
                                      "StatusLines", "Info", "StatusLines", "Notify(device-change)",
                                      "Notify(display-change)", "PostOkCommand"}));
  // Server commands must work without creating a root object.
  EXPECT_EQ(provider_.roots_created, 0);
}

TEST_F(OvractlTest, ServerCommandFailuresMapToExitCodes) {
  // A lost connection maps to the unreachable exit code, while E_FAIL below maps to the one for a
  // failed statement.
  control_.failure = RPC_E_DISCONNECTED;
  RunResult gone = Run({"shutdown"}, true);
  EXPECT_EQ(gone.code, script::kExitUnreachable);
  EXPECT_EQ(gone.err, "ovractl: shutdown: 0x80010108 RPC_E_DISCONNECTED\n");
  control_.failure = E_FAIL;
  // This text is appended after the code's name; the shutdown above had none set, so its message
  // ends at the name.
  control_.last_failure = "the server closed the connection";
  RunResult failed = Run({"status"}, true);
  EXPECT_EQ(failed.code, script::kExitStatementFailed);
  EXPECT_EQ(failed.err, "ovractl: status: 0x80004005 E_FAIL: the server closed the connection\n");
}

}  // namespace
}  // namespace ovra
