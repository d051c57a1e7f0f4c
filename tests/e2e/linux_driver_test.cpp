// The server with the Linux driver component on a fake kernel tree: the
// displays of the tree with their models and serials, EDIDs byte for byte,
// the mode list, a hot-plug seen after the kernel's event (a datagram on the
// fake tree's event socket) and after a device-change notification, the
// monitor's capability string and brightness over DDC/CI and its DPCD over
// AUX, and `ovractl status` naming the component and what it reads;
// registering without /Driver: goes back to the simulated driver.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Runs the server with its Linux driver on a private copy of a fake laptop tree and compares what
// ovractl prints with the files of that tree. Setup copies the tree, points the environment at it
// and registers the driver, all before the first ovractl call starts a server. Tests may then
// rewrite files under root_ to play the kernel's part, and announce the change with an event or a
// notification. Hex and Lines bring file contents and printed output into a form that can be
// compared.
class LinuxDriverE2eTest : public E2eTest {
 protected:
  // home_ exists only after the base's setup, and the copy goes inside it. Links stay links, so
  // paths through them lead to the copied files and not to the source tree.
  void SetUp() override {
    E2eTest::SetUp();
    root_ = std::filesystem::path(home_) / "root";
    std::filesystem::copy(
        std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop", root_,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    ::setenv("OVRA_LINUX_ROOT", root_.c_str(), 1);
    CommandResult registered =
        RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser", "/Driver:linux"});
    ASSERT_EQ(registered.exit_code, 0) << registered.output;
  }
  // The variable is removed last, and has to be, since it would otherwise stay set for later tests
  // in the same process.
  void TearDown() override {
    E2eTest::TearDown();
    ::unsetenv("OVRA_LINUX_ROOT");
  }

  // Gives two lower-case digits a byte, as ovractl prints them: 0xE4 becomes "e4". The loop
  // variable is unsigned so that the shift gives an index from 0 to 15 for bytes above 0x7F too.
  static std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
      text += kDigits[b >> 4];
      text += kDigits[b & 15];
    }
    return text;
  }

  // The line break at the end of the output gives no extra entry, so the last element is the
  // result of the last statement.
  static std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Each test has its own copy, so changes to its files do not reach other tests.
  std::filesystem::path root_;
};

TEST_F(LinuxDriverE2eTest, ListsTheTreesDisplaysAndReadsTheirEdids) {
  Watchdog watchdog;
  CommandResult displays = RunOvractl({"displays"});
  ASSERT_EQ(displays.exit_code, 0) << displays.output;
  // Only fragments are checked, which leaves the columns between them free. Each connected port
  // must appear with its type, and the Dell with its model and serial.
  for (const char* expected :
       {"0x40e01  OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT", "0x30a01  OVRA_DISPLAYTYPE_DISPLAYPORT",
        "DELL P1911  GG6FN0B20D4U", "0x30b01  OVRA_DISPLAYTYPE_HDMI", "SAMSUNG"}) {
    EXPECT_NE(displays.output.find(expected), std::string::npos) << expected << "\n"
                                                                 << displays.output;
  }
  EXPECT_EQ(displays.output.find("0x30a02"), std::string::npos) << "the empty DP port is listed\n"
                                                                << displays.output;

  std::ifstream file(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "001.bin", std::ios::binary);
  const std::string edid((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // 256 bytes are two EDID blocks of 128, which the two calls below ask for by index 0 and 1.
  ASSERT_EQ(edid.size(), 256u);
  CommandResult blocks = RunOvractl({"Display.GetEDID(0x30a01, 0)", "Display.GetEDID(0x30a01, 1)"});
  ASSERT_EQ(blocks.exit_code, 0) << blocks.output;
  EXPECT_EQ(blocks.output, Hex(edid.substr(0, 128)) + "\n" + Hex(edid.substr(128)) + "\n");
}

TEST_F(LinuxDriverE2eTest, TheModeListGivesTheTreesModes) {
  Watchdog watchdog;
  // The TV's sysfs modes, with the rates of its EDID (no KMS device in the tree).
  std::vector<std::string> statements = {"l = Display.ModeList.GetSupportedModesFor(0x30b01)"};
  // Five fields for each of four modes give twenty lines, in the order of the expected text below.
  // A mode added to the tree's list changes the first line too.
  for (int i = 0; i < 4; ++i) {
    for (const char* field :
         {"ResolutionSourceX", "ResolutionSourceY", "RefreshRate", "IsInterlaced", "ColorBPP"})
      statements.push_back("l[" + std::to_string(i) + "].BasicModeDetails." + field);
  }
  // The error mask is read after each list call: 0 after the TV's modes, then 1 once the empty
  // port has returned null. Neither changes the exit code.
  for (const char* rest :
       {"l[3].SupportedRotations", "l[3].SupportedScalings", "Display.ModeList.Error",
        "Display.ModeList.GetSupportedModesFor(0x30a02)", "Display.ModeList.Error"})
    statements.push_back(rest);
  CommandResult modes = RunOvractl(statements);
  ASSERT_EQ(modes.exit_code, 0) << modes.output;
  EXPECT_EQ(modes.output,
            "[<IDisplayModeDetails>, <IDisplayModeDetails>, <IDisplayModeDetails>, "
            "<IDisplayModeDetails>]\n"
            "1920\n1080\n60\nfalse\nBPP_32_BIT\n"
            "1366\n768\n60\nfalse\nBPP_32_BIT\n"
            "1280\n720\n60\nfalse\nBPP_32_BIT\n"
            "1920\n1080\n60\ntrue\nBPP_32_BIT\n"
            "1\n1\n0\n"                                // landscape, the display's own scaling
            "null\n1 DISPLAY_MODELIST_GET_FAILED\n");  // the empty DP port has no modes
}

TEST_F(LinuxDriverE2eTest, AHotPlugShowsUpAfterTheKernelsEventOrANotification) {
  Watchdog watchdog;
  // Starts the server and has it read the displays once, so the changes below are tested against a
  // state it already knows.
  CommandResult before = RunOvractl({"displays"});
  ASSERT_NE(before.output.find("0x30a01"), std::string::npos) << before.output;
  // The component listens once the server has loaded it.
  const std::filesystem::path events = root_ / "uevents";
  // The component creates this socket itself. An event sent before it exists would have nowhere to
  // go.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::is_socket(events); })) << events;
  const std::filesystem::path monitor = root_ / "sys/class/drm/card0-DP-1";
  // Both files are closed by the end of their statements, so the component finds the finished
  // state when the event arrives. The second one is only truncated: a port without a monitor has
  // an empty EDID.
  std::ofstream(monitor / "status") << "disconnected\n";
  std::ofstream(monitor / "edid", std::ios::trunc).flush();
  const auto send_hotplug = [&] {
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the ending zero, which strcpy below writes without
    // checking the size.
    ASSERT_LT(events.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, events.c_str());
    using namespace std::string_literals;
    // The kernel's format separates its fields with zero bytes. The s suffix keeps them; as a
    // plain C string the event would end after card0.
    const std::string event =
        "change@/devices/pci0000:00/0000:00:02.0/drm/card0\0SUBSYSTEM=drm\0HOTPLUG=1\0"s;
    // A datagram goes out whole or not at all, so the full size is the one good result.
    EXPECT_EQ(::sendto(sender, event.data(), event.size(), 0,
                       reinterpret_cast<const sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(event.size()));
    ::close(sender);
  };
  // Sent only after both files have changed, since the component may read them as soon as it hears
  // the event.
  send_hotplug();
  CommandResult after = RunOvractl({"displays"});
  ASSERT_EQ(after.exit_code, 0) << after.output;
  EXPECT_EQ(after.output.find("0x30a01"), std::string::npos) << after.output;
  EXPECT_NE(after.output.find("0x30b01"), std::string::npos) << after.output;

  // No event is sent this time, so the notification alone has to bring the display back. The EDID
  // is still empty, and the port must be listed all the same.
  std::ofstream(monitor / "status") << "connected\n";
  CommandResult notify = RunOvractl({"notify", "device-change"});
  ASSERT_EQ(notify.exit_code, 0) << notify.output;
  CommandResult back = RunOvractl({"displays"});
  EXPECT_NE(back.output.find("0x30a01"), std::string::npos) << back.output;
  CommandResult status = RunOvractl({"status"});
  EXPECT_EQ(status.output.find("hot-plug events"), std::string::npos) << status.output;

  // Another monitor on the port: its EDID, not the one read before.
  const std::string tv_edid = [&] {
    std::ifstream in(root_ / "sys/class/drm/card0-HDMI-A-1/edid", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  std::ofstream(monitor / "edid", std::ios::binary | std::ios::trunc) << tv_edid;
  send_hotplug();
  // The ID belongs to the port and stays 0x30a01 with another monitor on it, so an EDID remembered
  // by ID would be the wrong one.
  CommandResult swapped = RunOvractl({"Display.GetEDID(0x30a01, 0)"});
  ASSERT_EQ(swapped.exit_code, 0) << swapped.output;
  EXPECT_EQ(swapped.output, Hex(tv_edid.substr(0, 128)) + "\n");
}

// The tree's DP monitor answers DDC/CI on its bus (dev/i2c-4 describes it) and
// has its DPCD in dev/drm_dp_aux0.
TEST_F(LinuxDriverE2eTest, TalksToTheMonitorOverDdcCiAndAux) {
  Watchdog watchdog;
  std::vector<std::string> statements = {
      "b = Display.DataChannel.Bus", "b.DeviceID = 0x30a01",          "b.Address = 0x6E",
      "b.SubAddress = 0x51",         "b.Indexing = BUS_USE_INDEXING", "b.NumberOfBytesToWrite = 4",
      "b.NumberOfBytesToRead = 38"};
  const std::filesystem::path capabilities = root_ / "dev/i2c-4.capabilities";
  // A string of 100 bytes needs 100 / 32 + 1 = 4 fragments, at offsets 0, 32, 64 and 96. One of
  // exactly 96 gets 4 as well, the last of them without text.
  const std::size_t fragments = std::filesystem::file_size(capabilities) / 32 + 1;
  for (std::size_t i = 0; i < fragments; ++i) {
    const std::size_t offset = i * 32;
    statements.push_back("b.OperationType = BUS_SET");
    // The offset goes out as two bytes, high one first: 288 is sent as 1, 32.
    statements.push_back("b.Write([0x83, 0xF3, " + std::to_string(offset >> 8) + ", " +
                         std::to_string(offset & 0xFF) + "])");
    statements.push_back("b.OperationType = BUS_GET");
    statements.push_back("b.Read()");
  }
  statements.push_back("b.Error");
  CommandResult run = RunOvractl(statements);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(Lines(run.output).back(), "0") << run.output;
  std::string text;
  for (const std::string& line : Lines(run.output)) {
    if (line.rfind("6e", 0) != 0) continue;  // the replies start with the monitor's address
    // Works on the printed hex: characters 2 and 3 are the length byte. "a3" gives 35, less 3 for
    // the reply code and offset, so 32 characters of text.
    const std::size_t length = std::stoul(line.substr(2, 2), nullptr, 16) & 0x7F;
    // Below 3 the unsigned subtraction in the loop would wrap around to a huge count.
    ASSERT_GE(length, 3u) << line;
    // The text starts at character 10, after five header bytes of two digits each. Stopping at the
    // length leaves out the checksum.
    for (std::size_t i = 0; i < length - 3; ++i)
      text += static_cast<char>(std::stoul(line.substr(10 + 2 * i, 2), nullptr, 16));
  }
  std::ifstream file(capabilities, std::ios::binary);
  EXPECT_EQ(text,
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));

  CommandResult brightness =
      RunOvractl({"m = Display.DataChannel.MCCS", "m.DeviceID = 0x30a01", "m.Size = 2",
                  "m.OperationType = 5", "m.ControlCode = 0x10", "m.Get()", "m.Value", "m.Error"});
  ASSERT_EQ(brightness.exit_code, 0) << brightness.output;
  const auto lines = Lines(brightness.output);
  ASSERT_GE(lines.size(), 2u) << brightness.output;
  // The value stands next to last and the mask last, as the statements end with m.Value and
  // m.Error.
  EXPECT_EQ(lines[lines.size() - 2], "60") << brightness.output;
  EXPECT_EQ(lines.back(), "0") << brightness.output;

  // The file holds the DPCD from address 0, so its first 16 bytes must equal an AUX read of size
  // 16 at that address.
  std::ifstream dpcd(root_ / "dev/drm_dp_aux0", std::ios::binary);
  std::string head(16, '\0');
  dpcd.read(head.data(), 16);
  CommandResult aux = RunOvractl({"a = Display.DataChannel.Aux", "a.DeviceID = 0x30a01",
                                  "a.OperationType = AUX_READ", "a.Address = 0", "a.Size = 16",
                                  "a.Read()", "a.Error"});
  ASSERT_EQ(aux.exit_code, 0) << aux.output;
  const auto aux_lines = Lines(aux.output);
  ASSERT_GE(aux_lines.size(), 2u) << aux.output;
  EXPECT_EQ(aux_lines[aux_lines.size() - 2], Hex(head)) << aux.output;
  EXPECT_EQ(aux_lines.back(), "0") << aux.output;
}

TEST_F(LinuxDriverE2eTest, StatusNamesTheComponentAndRegistrationGoesBack) {
  Watchdog watchdog;
  // Lets the server load the component and read the tree, so status has a component and its log to
  // report.
  ASSERT_EQ(RunOvractl({"displays"}).exit_code, 0);
  CommandResult status = RunOvractl({"status"});
  ASSERT_EQ(status.exit_code, 0) << status.output;
  EXPECT_NE(status.output.find("driver component: Linux Driver Interface Component (/"),
            std::string::npos)
      << status.output;
  // What it reads instead of a machine profile.
  const std::string root = root_.string();
  // The line breaks at both ends pin the whole line: both folders under the copied tree, then the
  // variable that moved them there.
  EXPECT_NE(status.output.find("\nkernel: " + root + "/sys, " + root +
                               "/dev (OVRA_LINUX_ROOT=" + root + ")\n"),
            std::string::npos)
      << status.output;
  EXPECT_EQ(status.output.find("machine profile"), std::string::npos) << status.output;
  // Without a lit display (no KMS device in the tree) the configuration read
  // is refused and the log says why.
  EXPECT_NE(status.output.find("dev/dri/card0: No such file or directory"), std::string::npos)
      << status.output;

  // A running server keeps the component it has loaded, so it has to end before the new
  // registration can show.
  ShutDownServer();
  ASSERT_EQ(RunServerCommand("/RegServerPerUser"), 0);
  CommandResult simulated = RunOvractl({"displays"});
  ASSERT_EQ(simulated.exit_code, 0) << simulated.output;
  // 0x30200 is a display of the simulated machine. OVRA_LINUX_ROOT is still set at this point, so
  // the choice of driver must come from the registration and not from the variable.
  EXPECT_NE(simulated.output.find("0x30200"), std::string::npos) << simulated.output;
  CommandResult back = RunOvractl({"status"});
  EXPECT_NE(back.output.find("driver component: Simulated Driver Interface Component (/"),
            std::string::npos)
      << back.output;
  // With the simulated driver the machine profile line takes the place of the kernel line, and
  // without OVRA_MACHINE it names the built-in one.
  EXPECT_NE(back.output.find("\nmachine profile: built-in\n"), std::string::npos) << back.output;
}

}  // namespace
}  // namespace ovra::e2e
