/*
 * Checks which component and server files are accepted for loading, judged by who could have
 * changed them. The fixture copies the test component into a private temporary folder and collects
 * the lines sent to the status log. Tests then loosen permissions, add links or change the owner,
 * and compare both the result code and the reason text. For components, refused paths also go
 * through GetInprocClassObject, to show that the loader applies the same verdict, leaves the
 * output null and logs one line.
 */
#include "com/component_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "com/class_registry.h"
#include "com/status_log.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;

constexpr CLSID kTestComponentClsid = MakeGuid("{5E0F4B7A-2C1D-4E3F-8A9B-0C1D2E3F4A5B}");

// Copies of the test component in a private folder, each made untrusted in
// its own way.
class ComponentTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a modifiable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/ovra-trust-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetStatusLogSink([this](std::string_view line) { reports_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture and must be gone before the fixture is destroyed.
    SetStatusLogSink(nullptr);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  // Sets the exact permissions after copying, so the source file's mode and the umask play no
  // part. Group and others can read but not write, and each test loosens one thing from there.
  std::string Copy(const std::string& name, const std::string& folder = {}) {
    const fs::path target = fs::path(dir_) / folder / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(OVRA_TEST_COMPONENT_PATH, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return target.string();
  }

  std::string dir_;
  std::vector<std::string> reports_;
};

TEST_F(ComponentTrustTest, OnlyFilesNobodyElseCouldHaveChangedAreLoaded) {
  const std::string good = Copy("good.so");
  const std::string world_writable = Copy("world.so");
  fs::permissions(world_writable, fs::perms::others_write, fs::perm_options::add);
  const std::string group_writable = Copy("group.so");
  fs::permissions(group_writable, fs::perms::group_write, fs::perm_options::add);
  const std::string in_open_folder = Copy("lib.so", "open");
  fs::permissions(fs::path(dir_) / "open", fs::perms::all);
  // A link is judged by the file it leads to, so the reason names world.so and not link.so.
  const std::string link_to_bad = (fs::path(dir_) / "link.so").string();
  fs::create_symlink(world_writable, link_to_bad);
  // The reverse case: the target is acceptable, but the link lies in a folder where others could
  // replace it.
  const std::string link_in_open_folder = (fs::path(dir_) / "open" / "link.so").string();
  fs::create_symlink(good, link_in_open_folder);
  // Every folder up to the root counts, not only the file's own.
  const std::string under_open_grandparent = Copy("lib.so", "wide/sub");
  fs::permissions(fs::path(dir_) / "wide", fs::perms::all);
  const std::string under_group_folder = Copy("lib.so", "team/sub/deeper");
  fs::permissions(fs::path(dir_) / "team", fs::perms::group_write, fs::perm_options::add);
  // The link's text is relative and resolves from the link's own folder. The path passes through
  // wide, which is open to everyone, so the folders of the target count as well as those of the
  // link.
  const std::string link_through_open = (fs::path(dir_) / "via.so").string();
  fs::create_symlink(fs::path("wide") / "sub" / "lib.so", link_through_open);
  // Others may add to a sticky folder but not replace what is in it.
  const std::string in_sticky_folder = Copy("lib.so", "sticky");
  fs::permissions(fs::path(dir_) / "sticky", fs::perms::all | fs::perms::sticky_bit);

  // The reason is matched as a part of the message; an empty one matches any text, so the accepted
  // rows check only the code.
  struct Row {
    std::string path;
    HRESULT expected;
    const char* reason;
  } rows[] = {
      {good, S_OK, ""},
      {world_writable, E_ACCESSDENIED, "writable by every user"},
      {group_writable, E_ACCESSDENIED, "writable by its group"},
      {in_open_folder, E_ACCESSDENIED, "its folder"},
      {link_to_bad, E_ACCESSDENIED, "world.so is writable by every user"},
      {link_in_open_folder, E_ACCESSDENIED, "its folder"},
      {under_open_grandparent, E_ACCESSDENIED, "wide is writable by every user"},
      {under_group_folder, E_ACCESSDENIED, "team is writable by its group"},
      {link_through_open, E_ACCESSDENIED, "wide is writable by every user"},
      {in_sticky_folder, S_OK, ""},
      {dir_, E_ACCESSDENIED, "not a regular file"},
      {dir_ + "/missing.so", CO_E_DLLNOTFOUND, "No such file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string reason;
    EXPECT_EQ(CheckComponentTrust(row.path, &reason), row.expected);
    EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    if (row.expected == E_ACCESSDENIED) {
      void* out = nullptr;
      // Emptied for each row, so the count of one below belongs to this load alone.
      reports_.clear();
      EXPECT_EQ(GetInprocClassObject(row.path, kTestComponentClsid, IClassFactory::kIid, &out),
                E_ACCESSDENIED);
      EXPECT_EQ(out, nullptr);
      ASSERT_EQ(reports_.size(), 1u);
      // Takes the part after the last slash, since the log line need only contain the file name as
      // it was requested.
      EXPECT_NE(reports_[0].find(row.path.substr(row.path.rfind('/') + 1)), std::string::npos)
          << reports_[0];
    }
  }
  void* factory = nullptr;
  // Proves that an accepted file really loads, so the refusals above are not caused by a copy that
  // could never work.
  ASSERT_EQ(GetInprocClassObject(good, kTestComponentClsid, IClassFactory::kIid, &factory), S_OK);
  static_cast<IUnknown*>(factory)->Release();
}

TEST_F(ComponentTrustTest, TheServerExecutableIsJudgedAsAComponentIs) {
  const std::string good = Copy("ovraSDK");
  const std::string world_writable = Copy("ovraSDK", "world");
  fs::permissions(world_writable, fs::perms::others_write, fs::perm_options::add);
  // The open folder is the grandparent, not bin itself; the reason must name wide as the one at
  // fault.
  const std::string under_open_grandparent = Copy("ovraSDK", "wide/bin");
  fs::permissions(fs::path(dir_) / "wide", fs::perms::all);
  std::string reason;
  EXPECT_EQ(CheckServerExecutableTrust(good, &reason), S_OK) << reason;
  EXPECT_EQ(CheckServerExecutableTrust(world_writable, &reason), E_ACCESSDENIED);
  EXPECT_NE(reason.find("world/ovraSDK is writable by every user"), std::string::npos) << reason;
  EXPECT_EQ(CheckServerExecutableTrust(under_open_grandparent, &reason), E_ACCESSDENIED);
  EXPECT_NE(reason.find("its folder " + dir_ + "/wide is writable by every user"),
            std::string::npos)
      << reason;
  // A missing executable has its own code, where a missing component gives CO_E_DLLNOTFOUND.
  EXPECT_EQ(CheckServerExecutableTrust(dir_ + "/missing", &reason), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
}

TEST_F(ComponentTrustTest, AFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string theirs = Copy("theirs.so");
  // Permissions stay as Copy set them, so ownership is the only thing left to refuse. Changing the
  // owner needs root, hence the skip above.
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  std::string reason;
  EXPECT_EQ(CheckComponentTrust(theirs, &reason), E_ACCESSDENIED);
  EXPECT_NE(reason.find("owned by uid 65534"), std::string::npos) << reason;
  EXPECT_NE(reason.find("theirs.so"), std::string::npos) << reason;
}

}  // namespace
}  // namespace ovra
