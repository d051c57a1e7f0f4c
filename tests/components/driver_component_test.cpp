// The simulated driver as an in-process component, loaded by absolute path.
#include <gtest/gtest.h>

#include <cstdlib>

#include "com/class_registry.h"
#include "com/comptr.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/driver_interface.h"
#include "driver_abi/operations.h"
#include "sim_test_support.h"

namespace ovra {
namespace {

// Loads the driver library through the class registry, creates the driver as IUnknown, queries its
// own interface and reads the connected displays, then asks the same library for a class it does
// not have.
TEST(DriverComponentTest, LoadsAndAnswersTheConnectedDisplayList) {
  sim::testing::TempDir home;
  // The environment is settled before the component loads, so neither the user's home nor an
  // inherited machine choice can affect the displays counted below.
  setenv("OVRA_HOME", home.path().c_str(), 1);
  unsetenv("OVRA_MACHINE");

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetInprocClassObject(OVRA_SIM_DRIVER_COMPONENT_PATH, CLSID_DriverInterface,
                                 IClassFactory::kIid, factory.PutVoid()),
            S_OK);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, unknown.PutVoid()), S_OK);
  ComPtr<IDriverInterface> driver;
  ASSERT_EQ(unknown.As(&driver), S_OK);

  ConnectedDisplayListRecord list{};
  ASSERT_EQ(driver->Read(kConnectedDisplayListOperation, sizeof list, AsBytes(list).data()), S_OK);
  // A successful call and a clean header are separate promises, so both are checked.
  EXPECT_EQ(list.header.status.Get(), 0);
  EXPECT_EQ(list.count.Get(), 3u);

  void* none = nullptr;
  EXPECT_EQ(
      GetInprocClassObject(OVRA_SIM_DRIVER_COMPONENT_PATH, GUID_NULL, IClassFactory::kIid, &none),
      CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace ovra
