// Helpers shared by the simulated-driver tests: a temporary home directory,
// typed record calls, and an EDID text reader that follows the server's rules.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "com/le.h"
#include "components/driver/simulated_driver.h"

namespace ovra::sim::testing {

// A fresh directory under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("ovra-sim-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// For any driver with the component's Read and Write.
template <class Driver, class R>
HRESULT ReadRecord(Driver& driver, ULONG operation, R& record) {
  return driver.Read(operation, sizeof(R), AsBytes(record).data());
}

template <class Driver, class R>
HRESULT WriteRecord(Driver& driver, ULONG operation, R& record) {
  return driver.Write(operation, sizeof(R), AsBytes(record).data());
}

// The product name and serial number texts as the display object extracts them.
inline std::string EdidModel(const std::vector<BYTE>& block) {
  for (std::size_t at : {54u, 72u, 90u, 108u}) {
    if (block[at] == 0 && block[at + 1] == 0 && block[at + 3] == 0xFC) {
      std::string text;
      for (std::size_t i = 5; i < 18; ++i) {
        const BYTE c = block[at + i];
        if (c < 32 || c > 127) break;
        text.push_back(static_cast<char>(c));
      }
      return text;
    }
  }
  return {};
}

inline std::string EdidSerial(const std::vector<BYTE>& block) {
  for (std::size_t at : {72u, 90u, 108u}) {
    if (block[at] == 0 && block[at + 1] == 0 && block[at + 2] == 0 && block[at + 4] == 0 &&
        block[at + 3] == 0xFF) {
      std::string text;
      for (std::size_t i = 5; i < 18; ++i)
        if (block[at + i] != 10) text.push_back(static_cast<char>(block[at + i]));
      return text;
    }
  }
  return {};
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace ovra::sim::testing
