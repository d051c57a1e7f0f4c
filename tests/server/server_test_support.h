// Shared pieces of the server tests: a temporary directory, a registry store
// fixture in one, and registry reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace ovra::testing_support {

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovra-server-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Each test gets a fresh registry store of its own.
class RegistryStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.Path().empty());
    ASSERT_EQ(OpenRegistryStore(directory_.Path() / "registry.db"), ERROR_SUCCESS);
  }
  void TearDown() override { CloseRegistryStore(); }

  const std::filesystem::path& Directory() const { return directory_.Path(); }

 private:
  TempDirectory directory_;
};

inline bool KeyExists(HKEY root, const std::string& path) {
  RegistryKey key;
  return key.Open(root, path) == ERROR_SUCCESS;
}

// The string value, or nothing when the key or the value is missing.
inline std::optional<std::string> ReadString(HKEY root, const std::string& path,
                                             const std::string& name = "") {
  RegistryKey key;
  if (key.Open(root, path) != ERROR_SUCCESS) return std::nullopt;
  std::string value;
  if (key.GetString(name, &value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

inline std::vector<std::string> SubKeys(HKEY root, const std::string& path) {
  RegistryKey key;
  std::vector<std::string> names;
  if (key.Open(root, path) == ERROR_SUCCESS) key.SubKeyNames(&names);
  return names;
}

inline std::vector<std::string> Values(HKEY root, const std::string& path) {
  RegistryKey key;
  std::vector<std::string> names;
  if (key.Open(root, path) == ERROR_SUCCESS) key.ValueNames(&names);
  return names;
}

}  // namespace ovra::testing_support
