// Test doubles for the services: a Driver Interface Component that answers
// per operation and journals every call, a class factory built from a creator,
// and a fixture that registers the service classes and a temporary registry store.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "com/class_registry.h"
#include "com/internal_dispatch.h"
#include "com/le.h"
#include "com/object.h"
#include "driver_abi/driver_interface.h"
#include "services/di_accessor.h"
#include "services/display_identity.h"
#include "services/instance_provider.h"
#include "services/qvl_registry.h"

namespace ovra::testing {

enum class CallKind { kRead, kWrite };

struct DriverCall {
  CallKind kind;
  ULONG operation;
  ULONG size;
  std::vector<BYTE> sent;  // the record's bytes as the component received them
};

// Answers each operation through the responder set for it; any other
// operation is a test failure (E_NOTIMPL).
class FakeDriver final : public ComObject<FakeDriver, InternalDispatchImpl<IDriverInterface>> {
 public:
  static constexpr bool kLocksServer = false;
  using Responder = std::function<HRESULT(CallKind kind, std::span<BYTE> record)>;

  HRESULT Read(ULONG operation, ULONG size, BYTE* record) override {
    return Handle(CallKind::kRead, operation, size, record);
  }
  HRESULT Write(ULONG operation, ULONG size, BYTE* record) override {
    return Handle(CallKind::kWrite, operation, size, record);
  }

  void Answer(ULONG operation, Responder responder) {
    responders_[operation] = std::move(responder);
  }
  // Replies with `reply`'s bytes (for any kind) and `result`.
  template <DriverRecord T>
  void AnswerWith(ULONG operation, const T& reply, HRESULT result = S_OK) {
    Answer(operation, [reply, result](CallKind, std::span<BYTE> record) {
      EXPECT_EQ(record.size(), sizeof(T));
      if (record.size() == sizeof(T)) std::memcpy(record.data(), &reply, sizeof(T));
      return result;
    });
  }
  // Leaves the record as sent and returns `result`.
  void AnswerResult(ULONG operation, HRESULT result) {
    Answer(operation, [result](CallKind, std::span<BYTE>) { return result; });
  }

  const std::vector<DriverCall>& Calls() const { return calls_; }
  std::size_t CountOf(ULONG operation) const {
    std::size_t n = 0;
    for (const auto& call : calls_) n += call.operation == operation ? 1 : 0;
    return n;
  }
  // The last record sent for `operation`, as T.
  template <DriverRecord T>
  T LastSent(ULONG operation) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
      if (it->operation != operation) continue;
      EXPECT_EQ(it->sent.size(), sizeof(T));
      if (auto record = RecordFromBytes<T>(it->sent)) return *record;
    }
    ADD_FAILURE() << "operation " << operation << " was never sent";
    return T{};
  }
  void ClearCalls() { calls_.clear(); }

 private:
  HRESULT Handle(CallKind kind, ULONG operation, ULONG size, BYTE* record) {
    calls_.push_back({kind, operation, size, std::vector<BYTE>(record, record + size)});
    auto it = responders_.find(operation);
    if (it == responders_.end()) {
      ADD_FAILURE() << "unexpected driver operation " << operation;
      return E_NOTIMPL;
    }
    return it->second(kind, std::span<BYTE>(record, size));
  }

  std::map<ULONG, Responder> responders_;
  std::vector<DriverCall> calls_;
};

// A class object whose instances come from `creator`. `failures` makes the
// next CreateInstance calls fail with E_FAIL.
class TestClassFactory final : public ComObject<TestClassFactory, IClassFactory> {
 public:
  static constexpr bool kLocksServer = false;
  using Creator = std::function<HRESULT(IUnknown* outer, REFIID iid, void** out)>;

  explicit TestClassFactory(Creator creator) : creator_(std::move(creator)) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    ++requests;
    if (failures > 0) {
      --failures;
      *out = nullptr;
      return E_FAIL;
    }
    return creator_(outer, iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  int requests = 0;
  int failures = 0;

 private:
  Creator creator_;
};

// Creates one instance through `create` on first use and answers every later
// request with it, as the server's singleton factories do.
TestClassFactory::Creator SingletonOf(TestClassFactory::Creator create);
// Hands out `object` itself.
TestClassFactory::Creator ExistingObject(ComPtr<IUnknown> object);

// Keeps a class object registered while it lives.
class ClassRegistration {
 public:
  ClassRegistration(REFCLSID clsid, TestClassFactory::Creator creator);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  TestClassFactory& Factory() { return *factory_.Get(); }

 private:
  ComPtr<TestClassFactory> factory_;
  DWORD cookie_ = 0;
};

// A temporary OVRA_HOME with its own registry store; the stale flags back at
// their start and record caching off.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers the fake driver as the Driver Interface Component.
  void RegisterDriver();
  // Registers the four service classes (singletons where the server has them).
  void RegisterServices();

  ComPtr<FakeDriver> driver_ = MakeComObject<FakeDriver>();
  std::vector<std::unique_ptr<ClassRegistration>> registrations_;
  ClassRegistration* driver_registration_ = nullptr;
  ClassRegistration* accessor_registration_ = nullptr;
  ClassRegistration* internal_registration_ = nullptr;

 private:
  std::filesystem::path home_;
};

}  // namespace ovra::testing
