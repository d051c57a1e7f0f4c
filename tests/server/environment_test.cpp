// Points every server test at temporary state and runtime directories, so no
// test touches the user's own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "server_test_support.h"

namespace {

class TempHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<ovra::testing_support::TempDirectory>();
    runtime_ = std::make_unique<ovra::testing_support::TempDirectory>();
    ::setenv("OVRA_HOME", home_->Path().c_str(), 1);
    ::setenv("OVRA_RUNTIME_DIR", runtime_->Path().c_str(), 1);
  }
  void TearDown() override {
    runtime_.reset();
    home_.reset();
  }

 private:
  std::unique_ptr<ovra::testing_support::TempDirectory> home_;
  std::unique_ptr<ovra::testing_support::TempDirectory> runtime_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TempHomeEnvironment);

}  // namespace
