// State and runtime directory resolution: environment precedence, creation
// with mode 0700 and refusal of runtime directories others could reach.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ovra {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  // The old value is copied into a string before the variable changes, because the pointer from
  // getenv may not survive setenv. A null optional removes the variable, while an empty string
  // sets it to empty; the tests below need both.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the saved value, or removes the variable if it was not set before. Objects in one
  // scope are destroyed in reverse order, so nested overrides of the same name unwind correctly.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at some later moment.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovra-paths-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern has to be a writable array and is
    // read only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // lstat reports on a symbolic link itself, not its target. The mask keeps the setuid, setgid and
  // sticky bits too, so a comparison with 0700 also fails when one of those is set.
  static mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  fs::path root_;
};

TEST_F(PathsTest, HomePrecedenceAndCreation) {
  struct Case {
    const char* name;
    std::optional<std::string> ovra_home;
    std::optional<std::string> xdg_state;
    std::string home;
    std::string expected;  // relative to root_
  };
  const Case cases[] = {
      {"OVRA_HOME wins", "ovra-home", "xdg", "home", "ovra-home"},
      {"XDG_STATE_HOME next", std::nullopt, "xdg", "home", "xdg/ovra"},
      {"empty OVRA_HOME is unset", "", "xdg", "home", "xdg/ovra"},
      {"HOME last", std::nullopt, std::nullopt, "home", "home/.local/state/ovra"},
      {"empty XDG_STATE_HOME is unset", std::nullopt, "", "home", "home/.local/state/ovra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null and empty values pass through untouched. Joining "" to root_ would give a non-empty
    // path and lose the empty-variable case.
    auto absolute = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
      if (!v || v->empty()) return v;
      return (root_ / *v).string();
    };
    ScopedEnv ovra_home("OVRA_HOME", absolute(c.ovra_home));
    ScopedEnv xdg("XDG_STATE_HOME", absolute(c.xdg_state));
    ScopedEnv home("HOME", (root_ / c.home).string());
    std::string error;
    // Rows share root_, so the third row meets the xdg/ovra that the second one made and must
    // accept it.
    fs::path dir = OvraHomeDirectory(&error);
    EXPECT_EQ(dir, root_ / c.expected) << error;
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(ModeOf(dir), 0700u);
  }
}

TEST_F(PathsTest, HomeThatIsAFileIsAnError) {
  fs::path file = root_ / "file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ScopedEnv ovra_home("OVRA_HOME", file.string());
  std::string error;
  EXPECT_TRUE(OvraHomeDirectory(&error).empty());
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

TEST_F(PathsTest, RuntimeDirectoryPrecedence) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", root_.string());
  {
    // The inner scope ends before the variable is overridden again, so the second object saves the
    // original value and not this one.
    ScopedEnv runtime("OVRA_RUNTIME_DIR", (root_ / "explicit").string());
    EXPECT_EQ(OvraRuntimeDirectory(), root_ / "explicit");
  }
  ScopedEnv runtime("OVRA_RUNTIME_DIR", std::nullopt);
  fs::path dir = OvraRuntimeDirectory();
  EXPECT_EQ(dir, root_ / "ovra");
  EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST_F(PathsTest, RuntimeDirectoryCreatedPrivateDespiteUmask) {
  // With a zero umask nothing is stripped from the requested mode, so 0700 must come from the call
  // itself. The mask is process-wide and is restored before the ASSERT, which could leave the test
  // early.
  mode_t old_mask = ::umask(0);
  ScopedEnv runtime("OVRA_RUNTIME_DIR", (root_ / "run").string());
  std::string error;
  fs::path dir = OvraRuntimeDirectory(&error);
  ::umask(old_mask);
  ASSERT_EQ(dir, root_ / "run") << error;
  EXPECT_EQ(ModeOf(dir), 0700u);
  // A second call accepts what the first made.
  EXPECT_EQ(OvraRuntimeDirectory(), dir);
}

TEST_F(PathsTest, RuntimeDirectoryRefusals) {
  fs::path open_dir = root_ / "open";
  fs::create_directory(open_dir);
  ::chmod(open_dir.c_str(), 0755);
  fs::path private_dir = root_ / "private";
  fs::create_directory(private_dir);
  ::chmod(private_dir.c_str(), 0700);
  fs::path link = root_ / "link";
  fs::create_directory_symlink(private_dir, link);
  fs::path file = root_ / "file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }

  struct Case {
    fs::path dir;
    const char* reason;
  };
  const Case cases[] = {
      {open_dir, "mode is 0755"},
      {link, "symbolic link"},
      {file, "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.string());
    ScopedEnv runtime("OVRA_RUNTIME_DIR", c.dir.string());
    std::string error;
    EXPECT_TRUE(OvraRuntimeDirectory(&error).empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.dir.string()), std::string::npos) << error;
  }
  // The refused directory keeps its mode: nothing is "fixed" behind the user's back.
  EXPECT_EQ(ModeOf(open_dir), 0755u);
}

TEST_F(PathsTest, RuntimeDirectoryOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  fs::path dir = root_ / "theirs";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0700);
  // The mode is already 0700, which leaves ownership as the only ground for refusal.
  ASSERT_EQ(::chown(dir.c_str(), 12345, 12345), 0);
  ScopedEnv runtime("OVRA_RUNTIME_DIR", dir.string());
  std::string error;
  EXPECT_TRUE(OvraRuntimeDirectory(&error).empty());
  EXPECT_NE(error.find("owned by uid 12345"), std::string::npos) << error;
}

}  // namespace
}  // namespace ovra
