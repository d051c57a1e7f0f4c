// Test doubles for the services.
#include "service_fakes.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "api/internal/di_accessor.h"
#include "api/internal/instance_provider.h"
#include "api/internal/record_cache_flags.h"
#include "platform/registry.h"
#include "services/service_classes.h"

namespace ovra::testing {

// Supplies the creators, class registrations and fixture that the service tests are built on. A
// creator decides whether clients share one object or get new ones, and a registration publishes
// it until destroyed. Setup gives the test its own home directory and registry store; teardown
// undoes this in an order that releases the registered objects before the store closes.
TestClassFactory::Creator SingletonOf(TestClassFactory::Creator create) {
  // Copies of the returned function share this holder, so they all hand out the same instance.
  auto kept = std::make_shared<ComPtr<IUnknown>>();
  return [kept, create](IUnknown* outer, REFIID iid, void** out) -> HRESULT {
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!*kept) {
      // Created as IUnknown, so that later requests can query the kept object for whichever
      // interface they need.
      HRESULT hr = create(nullptr, IUnknown::kIid, kept->PutVoid());
      if (FAILED(hr)) return hr;
    }
    return (*kept)->QueryInterface(iid, out);
  };
}

TestClassFactory::Creator ExistingObject(ComPtr<IUnknown> object) {
  return [object](IUnknown*, REFIID iid, void** out) { return object->QueryInterface(iid, out); };
}

ClassRegistration::ClassRegistration(REFCLSID clsid, TestClassFactory::Creator creator)
    : factory_(MakeComObject<TestClassFactory>(std::move(creator))) {
  EXPECT_EQ(CoRegisterClassObject(clsid, factory_.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie_),
            S_OK);
}

ClassRegistration::~ClassRegistration() { CoRevokeClassObject(cookie_); }

void ServicesTest::SetUp() {
  std::random_device random;
  home_ = std::filesystem::temp_directory_path() /
          ("ovra-services-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(home_);
  // The 1 overwrites an OVRA_HOME inherited from the environment.
  setenv("OVRA_HOME", home_.c_str(), 1);
  ASSERT_EQ(OpenRegistryStore(home_ / "registry.db"), ERROR_SUCCESS);
  MarkAllRecordsStale();
  SetRecordCachingEnabled(false);
}

void ServicesTest::TearDown() {
  registrations_.clear();
  CloseRegistryStore();
  SetRecordCachingEnabled(false);
  MarkAllRecordsStale();
  // With an error code, remove_all reports failure without throwing, so leftover files do not fail
  // the test.
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void ServicesTest::RegisterDriver() {
  registrations_.push_back(std::make_unique<ClassRegistration>(
      CLSID_DriverInterface, ExistingObject(ComPtr<IUnknown>(driver_.Get()))));
  // The raw pointer survives growth of the vector, which moves only the unique_ptrs, but dangles
  // once registrations_ is cleared.
  driver_registration_ = registrations_.back().get();
}

void ServicesTest::RegisterServices() {
  registrations_.push_back(std::make_unique<ClassRegistration>(
      CLSID_DIAccessor, SingletonOf(&CreateComInstance<CDIAccessor>)));
  accessor_registration_ = registrations_.back().get();
  // Without SingletonOf, each request runs the creator again.
  registrations_.push_back(
      std::make_unique<ClassRegistration>(CLSID_Internal, &CreateComInstance<CInternal>));
  internal_registration_ = registrations_.back().get();
  registrations_.push_back(std::make_unique<ClassRegistration>(
      CLSID_QVLRegistry, SingletonOf(&CreateComInstance<CQVLRegistry>)));
  registrations_.push_back(std::make_unique<ClassRegistration>(
      CLSID_InstanceProvider, SingletonOf(&CreateComInstance<CInstanceProvider>)));
}

}  // namespace ovra::testing
