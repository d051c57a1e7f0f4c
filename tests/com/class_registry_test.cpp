// Class objects, CoCreateInstance and in-process component loading.
#include "com/class_registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "com/object.h"

namespace ovra {
namespace {

// Only the first test registers this class, and it revokes it again before ending. The activator
// test depends on that, as it expects the class to be unknown.
constexpr CLSID kLocalClsid = MakeGuid("{7C3A9E10-1B2C-4D3E-9F40-516273849501}");
constexpr CLSID kTestComponentClsid = MakeGuid("{5E0F4B7A-2C1D-4E3F-8A9B-0C1D2E3F4A5B}");

class CPlain : public ComObject<CPlain, IUnknown> {};

class CPlainFactory : public ComObject<CPlainFactory, IClassFactory> {
 public:
  static constexpr bool kLocksServer = false;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    // Counted before the object is made, so failed attempts are included.
    ++created;
    return CreateComInstance<CPlain>(outer, iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  int created = 0;
};

TEST(ClassRegistryTest, SuspendedClassObjectsServeThisProcessButNotActivation) {
  auto factory = MakeComObject<CPlainFactory>();
  DWORD cookie = 0;
  // While suspended, the class object already serves CoCreateInstance in this process, but
  // IsClassObjectAvailable says no until CoResumeClassObjects is called.
  ASSERT_EQ(CoRegisterClassObject(kLocalClsid, factory.Get(), CLSCTX_LOCAL_SERVER,
                                  REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
            S_OK);
  EXPECT_FALSE(IsClassObjectAvailable(kLocalClsid));
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(kLocalClsid, nullptr, CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
            S_OK);
  EXPECT_EQ(factory->created, 1);
  ASSERT_EQ(CoResumeClassObjects(), S_OK);
  EXPECT_TRUE(IsClassObjectAvailable(kLocalClsid));
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_FALSE(IsClassObjectAvailable(kLocalClsid));
  // A cookie works once; the second revoke is an error and not a silent success.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(kLocalClsid, nullptr, CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistryTest, LocalServerActivatorIsAskedLast) {
  int asked = 0;
  // The activator counts its calls and fails with a code of its own, which makes it visible
  // whether it was asked and whether its result reaches the caller unchanged.
  SetLocalServerActivator([&](REFCLSID, REFIID, void** out) {
    ++asked;
    *out = nullptr;
    return CO_E_SERVER_EXEC_FAILURE;
  });
  ComPtr<IUnknown> object;
  // With only the in-process context allowed, the activator must not be consulted, and the class
  // is simply not registered.
  EXPECT_EQ(CoCreateInstance(kLocalClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIid,
                             object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(
      CoCreateInstance(kLocalClsid, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid, object.PutVoid()),
      CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(asked, 1);
  // The lambda refers to the local counter, so it has to be removed before this function returns.
  SetLocalServerActivator(nullptr);
}

TEST(ClassRegistryTest, InprocComponentLoadsFromItsRegisteredAbsolutePath) {
  // The locator knows a single class and answers nothing for the others, which lets the library be
  // found from the class id alone.
  SetInprocServerLocator([](REFCLSID clsid) -> std::optional<std::string> {
    if (clsid == kTestComponentClsid) return std::string(OVRA_TEST_COMPONENT_PATH);
    return std::nullopt;
  });
  ComPtr<IUnknown> object;
  EXPECT_EQ(
      CoCreateInstance(kTestComponentClsid, nullptr, CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
      S_OK);
  // An ordinary object that needs no separate start counts as running; a null one is refused.
  EXPECT_EQ(OleRun(object.Get()), S_OK);
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
  SetInprocServerLocator(nullptr);
}

TEST(ClassRegistryTest, EntriesOfALoadedComponentAreFoundByName) {
  ASSERT_EQ(FindLoadedInprocEntry("/nonexistent/libnothing.so", kDllGetClassObjectName), nullptr);
  void* out = nullptr;
  // This call is what loads the library. Its class object is released at once, and the entry point
  // is still found afterwards.
  ASSERT_EQ(GetInprocClassObject(OVRA_TEST_COMPONENT_PATH, kTestComponentClsid, IClassFactory::kIid,
                                 &out),
            S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_NE(FindLoadedInprocEntry(OVRA_TEST_COMPONENT_PATH, kDllGetClassObjectName), nullptr);
  // The test component says nothing of what it reads.
  EXPECT_EQ(FindLoadedInprocEntry(OVRA_TEST_COMPONENT_PATH, kDescribeSourceName), nullptr);
}

TEST(ClassRegistryTest, LoaderRefusesRelativeAndMissingLibraries) {
  struct Row {
    std::string path;
    HRESULT expected;
  } rows[] = {
      {"libovra_test_component.so", CO_E_DLLNOTFOUND},  // no search path is ever used
      {"./libovra_test_component.so", CO_E_DLLNOTFOUND},
      {"/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
      {"/lib/x86_64-linux-gnu/libm.so.6", CO_E_ERRORINDLL},  // loads, but exports no entry point
  };
  for (const auto& row : rows) {
    void* out = nullptr;
    EXPECT_EQ(GetInprocClassObject(row.path, kTestComponentClsid, IClassFactory::kIid, &out),
              row.expected)
        << row.path;
    // On failure the output must be null, so callers never see a leftover pointer.
    EXPECT_EQ(out, nullptr);
  }
}

TEST(ClassRegistryTest, ApartmentInitialisationCounts) {
  // Apartment state belongs to a thread, so a new one starts uninitialised whatever the test
  // runner's thread has done.
  std::thread([] {
    EXPECT_FALSE(IsComInitialized());
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE still counts and needs its own CoUninitialize. The refused change of mode does not
    // count, so two calls balance the three attempts.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_FALSE(IsComInitialized());
  }).join();
}

}  // namespace
}  // namespace ovra
