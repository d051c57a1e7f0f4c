// The instance provider: one shared instance of each service, key-guarded
// replacement, and the service replacement key setting.
#include "api/internal/instance_provider.h"

#include <gtest/gtest.h>

#include "api/internal/service_access.h"
#include "com/bstr.h"
#include "platform/registry.h"
#include "service_fakes.h"
#include "services/service_classes.h"
#include "services/service_key_setting.h"

namespace ovra::testing {
namespace {

class InstanceProviderTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    RegisterServices();
    ASSERT_EQ(
        CreateComInstance<CInstanceProvider>(nullptr, IInstanceProvider::kIid, provider_.PutVoid()),
        S_OK);
  }
  void TearDown() override {
    provider_.Reset();
    ServicesTest::TearDown();
  }

  ComPtr<IInternal> Internal() {
    ComPtr<IInternal> internal;
    EXPECT_EQ(provider_->GetInternal(internal.Put()), S_OK);
    return internal;
  }
  ComPtr<IDIAccessor> Accessor() {
    ComPtr<IDIAccessor> accessor;
    EXPECT_EQ(provider_->GetDIAccessor(accessor.Put()), S_OK);
    return accessor;
  }
  void PresentKey(std::u16string_view key) {
    ASSERT_EQ(provider_->SetAccessKey(Bstr(key).Get()), S_OK);
  }
  ComPtr<IInternal> OtherInternal() {
    ComPtr<IInternal> other;
    EXPECT_EQ(CreateComInstance<CInternal>(nullptr, IInternal::kIid, other.PutVoid()), S_OK);
    return other;
  }
  ComPtr<IDIAccessor> OtherAccessor() {
    ComPtr<IDIAccessor> other;
    EXPECT_EQ(CreateComInstance<CDIAccessor>(nullptr, IDIAccessor::kIid, other.PutVoid()), S_OK);
    return other;
  }

  ComPtr<IInstanceProvider> provider_;
};

TEST_F(InstanceProviderTest, GettersHandOutOneSharedInstance) {
  ComPtr<IDIAccessor> first = Accessor();
  ASSERT_TRUE(first);
  // The first pointer is still held, so an equal address means the same object and not reused
  // memory.
  EXPECT_EQ(Accessor().Get(), first.Get());
  ComPtr<IInternal> internal = Internal();
  ASSERT_TRUE(internal);
  EXPECT_EQ(Internal().Get(), internal.Get());
  // The class for IInternal is registered without SingletonOf, so a second request would have made
  // a second object. One request shows that the sharing comes from the provider.
  EXPECT_EQ(internal_registration_->Factory().requests, 1);
  ComPtr<IQVLRegistry> registry;
  ASSERT_EQ(provider_->GetQVLRegistry(registry.Put()), S_OK);
  EXPECT_TRUE(registry);
}

TEST_F(InstanceProviderTest, CallersReachTheSameServicesThroughTheSingleton) {
  ComPtr<IDIAccessor> one, two;
  ASSERT_EQ(AcquireDIAccessor(&one), S_OK);
  ASSERT_EQ(AcquireDIAccessor(&two), S_OK);
  EXPECT_EQ(one.Get(), two.Get());
}

TEST_F(InstanceProviderTest, AFailedCreationHandsOutNullAndIsRetried) {
  // Only the next creation fails. The getter reports S_OK all the same, so callers have to test
  // the pointer.
  internal_registration_->Factory().failures = 1;
  ComPtr<IInternal> internal;
  EXPECT_EQ(provider_->GetInternal(internal.Put()), S_OK);
  EXPECT_FALSE(internal);
  EXPECT_TRUE(Internal());
  // One request failed and one succeeded: a null result is not kept as the service.
  EXPECT_EQ(internal_registration_->Factory().requests, 2);
}

TEST_F(InstanceProviderTest, ReplacementNeedsTheExactKey) {
  ComPtr<IDIAccessor> held = Accessor();
  ComPtr<IDIAccessor> replacement = OtherAccessor();
  // No key, a different key, another letter case, a prefix, a longer string.
  EXPECT_EQ(provider_->SetDIAccessor(replacement.Get()), S_OK);
  EXPECT_EQ(Accessor().Get(), held.Get());
  for (std::u16string_view key :
       {u"WRONGKEY", u"qrm48ceb25d9371vxp", u"QRM48CEB25D9371VX", u"QRM48CEB25D9371VXPQ", u""}) {
    PresentKey(key);
    EXPECT_EQ(provider_->SetDIAccessor(replacement.Get()), S_OK);
    EXPECT_EQ(Accessor().Get(), held.Get()) << std::string(key.begin(), key.end());
  }
  PresentKey(u"QRM48CEB25D9371VXP");
  EXPECT_EQ(provider_->SetDIAccessor(replacement.Get()), S_OK);
  EXPECT_EQ(Accessor().Get(), replacement.Get());
}

TEST_F(InstanceProviderTest, AClearedKeyNoLongerReplaces) {
  PresentKey(u"QRM48CEB25D9371VXP");
  // Null takes back a key that was already accepted; acceptance does not last beyond the key
  // itself.
  ASSERT_EQ(provider_->SetAccessKey(nullptr), S_OK);
  ComPtr<IInternal> held = Internal();
  EXPECT_EQ(provider_->SetInternal(OtherInternal().Get()), S_OK);
  EXPECT_EQ(Internal().Get(), held.Get());
}

TEST_F(InstanceProviderTest, ReplacingWithNullMakesTheNextGetterCreateAFreshService) {
  PresentKey(u"QRM48CEB25D9371VXP");
  ComPtr<IInternal> first = Internal();
  ComPtr<IInternal> replacement = OtherInternal();
  ASSERT_EQ(provider_->SetInternal(replacement.Get()), S_OK);
  EXPECT_EQ(Internal().Get(), replacement.Get());
  // Asked twice to show that the replacement stays in place and is not handed out just once.
  EXPECT_EQ(Internal().Get(), replacement.Get());
  ASSERT_EQ(provider_->SetInternal(replacement.Get()), S_OK);  // the held object again
  EXPECT_EQ(Internal().Get(), replacement.Get());

  // Null empties the slot instead of being handed out, so the next getter creates a service as on
  // first use.
  ASSERT_EQ(provider_->SetInternal(nullptr), S_OK);
  ComPtr<IInternal> fresh = Internal();
  ASSERT_TRUE(fresh);
  // Both older objects are still referenced here, so the new one cannot share an address with
  // either by chance.
  EXPECT_NE(fresh.Get(), replacement.Get());
  EXPECT_NE(fresh.Get(), first.Get());
}

TEST_F(InstanceProviderTest, TheKeyIsASettingInTheRegistryStore) {
  RegistryKey setting;
  ASSERT_EQ(setting.Create(HKEY_LOCAL_MACHINE, kServiceKeySettingKey), ERROR_SUCCESS);
  ASSERT_EQ(setting.SetString(kServiceKeySettingValue, "site-specific-key"), ERROR_SUCCESS);
  ComPtr<IQVLRegistry> held;
  ASSERT_EQ(provider_->GetQVLRegistry(held.Put()), S_OK);
  ComPtr<IQVLRegistry> replacement;
  ASSERT_EQ(CreateComInstance<CQVLRegistry>(nullptr, IQVLRegistry::kIid, replacement.PutVoid()),
            S_OK);

  PresentKey(u"QRM48CEB25D9371VXP");
  ASSERT_EQ(provider_->SetQVLRegistry(replacement.Get()), S_OK);
  ComPtr<IQVLRegistry> now;
  ASSERT_EQ(provider_->GetQVLRegistry(now.Put()), S_OK);
  EXPECT_EQ(now.Get(), held.Get()) << "the default no longer opens it";

  PresentKey(u"site-specific-key");
  ASSERT_EQ(provider_->SetQVLRegistry(replacement.Get()), S_OK);
  ASSERT_EQ(provider_->GetQVLRegistry(now.Put()), S_OK);
  EXPECT_EQ(now.Get(), replacement.Get());
}

TEST_F(InstanceProviderTest, AnEmptyKeySettingDisablesReplacement) {
  RegistryKey setting;
  ASSERT_EQ(setting.Create(HKEY_LOCAL_MACHINE, kServiceKeySettingKey), ERROR_SUCCESS);
  ASSERT_EQ(setting.SetString(kServiceKeySettingValue, ""), ERROR_SUCCESS);
  PresentKey(u"");
  ComPtr<IInternal> held = Internal();
  EXPECT_EQ(provider_->SetInternal(OtherInternal().Get()), S_OK);
  EXPECT_EQ(Internal().Get(), held.Get());
}

TEST_F(InstanceProviderTest, TheKeySettingDefaultsWhenAbsent) {
  EXPECT_EQ(ServiceReplacementKey(), u"QRM48CEB25D9371VXP");
}

TEST(ConstantTimeEquals, ComparesWholeStrings) {
  struct Row {
    std::u16string_view a, b;
    bool equal;
  };
  for (const Row& row :
       {Row{u"abc", u"abc", true}, Row{u"abc", u"abd", false}, Row{u"abc", u"ab", false},
        Row{u"ab", u"abc", false}, Row{u"", u"", true}, Row{u"A", u"a", false},
        Row{std::u16string_view(u"a\0b", 3), std::u16string_view(u"a\0c", 3), false}}) {
    EXPECT_EQ(ConstantTimeEquals(row.a, row.b), row.equal)
        << Utf8FromUtf16(row.a) << " vs " << Utf8FromUtf16(row.b);
  }
}

}  // namespace
}  // namespace ovra::testing
