/*
 * Checks that RPC messages survive encoding and decoding, and that damaged or out-of-range
 * payloads are refused with an error text. Most tests pass a filled message through RoundTrip,
 * which encodes, decodes and encodes again, tries shortened and lengthened payloads, and returns
 * the decoded message for the test to inspect. Payloads with bad field values are written by hand
 * with a ByteWriter instead. Messages that carry objects need an ObjectReferenceMapper to turn
 * pointers into references and back; the others go without one.
 */
#include "rpc/messages.h"

#include <gtest/gtest.h>

#include <functional>

#include "com/bstr.h"
#include "rpc_test_support.h"

namespace ovra::rpc {
namespace {

using testing::CountingObject;
using testing::TableMapper;

// The two ids differ so that a decoder taking the class id for the interface id would be noticed.
constexpr GUID kSomeClsid = MakeGuid("{12062400-F48E-42E4-97E6-594F3C1D12FE}");
constexpr GUID kSomeIid = MakeGuid("{A6506E93-DC51-4381-B0BF-AC1228B1609F}");

// Encodes, decodes and re-encodes: equal bytes mean nothing was lost. Every
// strict prefix and one trailing byte must be rejected.
template <class Message>
Message RoundTrip(const Message& message, ObjectReferenceMapper* mapper = nullptr) {
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(EncodeMessage(message, mapper, &payload), S_OK);
  Message decoded;
  std::string error;
  EXPECT_EQ(DecodeMessage(payload, mapper, &decoded, &error), S_OK) << error;
  std::vector<std::uint8_t> again;
  // Comparing the bytes of both encodings covers every encoded field and needs no equality
  // operator on the message types.
  EXPECT_EQ(EncodeMessage(decoded, mapper, &again), S_OK);
  EXPECT_EQ(again, payload);

  // Starts with the empty prefix and stops one byte short of the whole. A message whose payload is
  // empty skips the loop, and the extra-byte check below still applies to it.
  for (std::size_t cut = 0; cut < payload.size(); ++cut) {
    // A new message for each cut, destroyed at the end of the pass, so objects imported before the
    // decoder ran out of bytes are released again. The Invoke test below counts on this.
    Message partial;
    EXPECT_EQ(
        DecodeMessage(std::span<const std::uint8_t>(payload.data(), cut), mapper, &partial, &error),
        RPC_E_INVALID_DATA)
        << "prefix of " << cut << " bytes";
  }
  auto longer = payload;
  longer.push_back(0);
  Message extra;
  EXPECT_EQ(DecodeMessage(longer, mapper, &extra, &error), RPC_E_INVALID_DATA);
  EXPECT_NE(error.find("unexpected bytes"), std::string::npos);
  return decoded;
}

TEST(MessagesTest, FixedMessagesRoundTrip) {
  EXPECT_EQ(RoundTrip(HelloMessage{kProtocolMagic, 3, 1234}).version, 3);
  EXPECT_EQ(RoundTrip(ErrorReply{RPC_E_INVALID_DATA, "truncated u32"}).message, "truncated u32");
  EXPECT_EQ(RoundTrip(StatusReply{E_ACCESSDENIED}).hr, E_ACCESSDENIED);
  EXPECT_EQ(RoundTrip(CreateInstanceRequest{kSomeClsid, kSomeIid}).iid, kSomeIid);
  EXPECT_EQ(RoundTrip(QueryInterfaceRequest{77, kSomeIid}).ref, 77u);
  // All eight bytes of the reference differ, so one cut to 32 bits or read in another byte order
  // than it was written would not compare equal.
  EXPECT_EQ(RoundTrip(ReferenceReply{S_OK, 0x1122334455667788ull}).ref, 0x1122334455667788ull);
  EXPECT_EQ(RoundTrip(ReferenceCountRequest{5, 3}).count, 3u);
  EXPECT_EQ(RoundTrip(GetTypeInfoRequest{9}).ref, 9u);
  EXPECT_EQ(RoundTrip(NotifyRequest{Notification::kDisplayChange}).what,
            Notification::kDisplayChange);
  // These have no field to compare; the checks inside RoundTrip are the test.
  RoundTrip(GetStatusLinesRequest{});
  RoundTrip(GetServerInfoRequest{});
  RoundTrip(ShutdownRequest{});
}

TEST(MessagesTest, EncodingReusesTheStorageItIsGivenAndWritesOnlyTheMessage) {
  std::vector<std::uint8_t> fresh;
  ASSERT_EQ(EncodeMessage(ErrorReply{E_FAIL, "short"}, nullptr, &fresh), S_OK);
  // Larger than the message and filled with a visible value: bytes left over from before would
  // make the result differ from the fresh encoding, and an unchanged capacity shows that the
  // storage was not replaced by a larger or smaller one.
  std::vector<std::uint8_t> storage(1000, 0xEE);
  const std::size_t capacity = storage.capacity();
  ASSERT_EQ(EncodeMessage(ErrorReply{E_FAIL, "short"}, nullptr, &storage), S_OK);
  EXPECT_EQ(storage, fresh);
  EXPECT_EQ(storage.capacity(), capacity);

  // A message that cannot be encoded leaves nothing, not the older bytes.
  InvokeReply bad;
  // A VARIANT type the encoder does not carry, so encoding fails. The vector still holds the
  // previous message at this point, which is what makes the check for emptiness meaningful.
  bad.result->vt = VT_DECIMAL;
  EXPECT_EQ(EncodeMessage(bad, nullptr, &storage), DISP_E_BADVARTYPE);
  EXPECT_TRUE(storage.empty());
}

TEST(MessagesTest, NamesAndLinesRoundTrip) {
  // The last name is not ASCII, so its byte length differs from its number of characters.
  const auto names = RoundTrip(GetIDsOfNamesRequest{4, 0x409, {"GetEDID", "DisplayID", "Größe"}});
  EXPECT_EQ(names.names.size(), 3u);
  EXPECT_EQ(names.names[2], "Größe");
  // A failed lookup still carries its ids, so the caller can tell which name was unknown: here 12
  // was found and the second was not.
  const auto ids = RoundTrip(GetIDsOfNamesReply{DISP_E_UNKNOWNNAME, {12, DISPID_UNKNOWN}});
  EXPECT_EQ(ids.dispids[1], DISPID_UNKNOWN);
  // The empty line must stay an entry of its own; losing it would change the bytes RoundTrip
  // compares.
  const auto lines = RoundTrip(GetStatusLinesReply{S_OK, {"0. Launching...", ""}});
  EXPECT_EQ(lines.lines[0], "0. Launching...");
}

TEST(MessagesTest, InvokeCarriesArgumentsByRefFlagsAndResults) {
  TableMapper mapper;
  CountingObject object;
  // The test's own reference on a stack object. It must be the only one left at the end, whatever
  // the mapper and the decoded copies took meanwhile.
  object.AddRef();

  InvokeRequest request;
  request.ref = 3;
  request.dispid = 7;
  request.flags = DISPATCH_PROPERTYPUT;
  request.args.resize(2);
  *request.args[0].value.Get() = *Variant::FromLong(10).Get();
  request.args[1].value = Variant::FromUtf8("hello");
  request.args[1].by_ref = true;
  request.named_args = {DISPID_PROPERTYPUT};
  const auto decoded = RoundTrip(request, &mapper);
  ASSERT_EQ(decoded.args.size(), 2u);
  EXPECT_FALSE(decoded.args[0].by_ref);
  EXPECT_TRUE(decoded.args[1].by_ref);
  EXPECT_EQ(decoded.args[0].value->lVal, 10);
  EXPECT_EQ(Utf8FromBstr(decoded.args[1].value->bstrVal), "hello");
  EXPECT_EQ(decoded.named_args, std::vector<DISPID>{DISPID_PROPERTYPUT});
  EXPECT_EQ(decoded.flags, DISPATCH_PROPERTYPUT);

  InvokeReply reply;
  reply.hr = DISP_E_EXCEPTION;
  reply.result = Variant::FromDispatch(&object);
  reply.arg_error = 1;
  reply.exception = {0, E_FAIL, "ovraSDK", "the driver failed"};
  // The list has entries only for arguments passed by reference, so each one carries the index of
  // its argument: the entry at position 0 here belongs to argument 1.
  reply.by_ref_results.resize(1);
  reply.by_ref_results[0].index = 1;
  reply.by_ref_results[0].value = Variant::FromUtf8("changed");
  {
    // The inner scope ends the decoded reply and its hold on the object before the references are
    // counted.
    const auto answer = RoundTrip(reply, &mapper);
    EXPECT_EQ(answer.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(answer.result->pdispVal, &object);
    EXPECT_EQ(answer.exception.description, "the driver failed");
    EXPECT_EQ(answer.by_ref_results[0].index, 1u);
  }
  // Drops the reply's own reference, leaving the one taken at the start. A higher count would mean
  // that one of the shortened decodes kept an object.
  reply.result.Clear();
  EXPECT_EQ(object.refs(), 1u) << "truncated replies must release the objects they imported";
}

TEST(MessagesTest, TypeInfoReplyOwnsTheDecodedDescription) {
  static const InterfaceDescription description{
      "IColorCurves",
      kSomeIid,
      {
          {1, "Get", MemberKind::kMethod, {{"DisplayID", {VT_UI4, {}}, ParamDirection::kIn}}},
          {2,
           "Brightness",
           MemberKind::kPropertyGet,
           {{"value", {VT_DISPATCH, "IColorCurve"}, ParamDirection::kRetval}}},
          {3, "Gamma", MemberKind::kPropertyPutRef, {}},
      },
  };
  // The description is static, so the shared pointer gets a deleter that does nothing.
  GetTypeInfoReply reply{S_OK, std::shared_ptr<const InterfaceDescription>(
                                   &description, [](const InterfaceDescription*) {})};
  GetTypeInfoReply decoded = RoundTrip(reply);
  reply = {};
  ASSERT_TRUE(decoded.description);
  const InterfaceDescription& copy = *decoded.description;
  EXPECT_EQ(copy.name, "IColorCurves");
  // Equal text at a different address: the decoded name is a copy and does not point into the
  // source description.
  EXPECT_NE(copy.name.data(), description.name.data());
  EXPECT_EQ(copy.iid, kSomeIid);
  ASSERT_EQ(copy.members.size(), 3u);
  EXPECT_EQ(copy.members[1].name, "Brightness");
  EXPECT_EQ(copy.members[1].kind, MemberKind::kPropertyGet);
  EXPECT_EQ(copy.members[1].params[0].type.type_name, "IColorCurve");
  EXPECT_EQ(copy.members[1].params[0].direction, ParamDirection::kRetval);
  EXPECT_EQ(copy.members[2].kind, MemberKind::kPropertyPutRef);

  // A failure carries no description, and the null pointer must pass through encoding and
  // decoding.
  GetTypeInfoReply failure{TYPE_E_ELEMENTNOTFOUND, nullptr};
  EXPECT_EQ(RoundTrip(failure).hr, TYPE_E_ELEMENTNOTFOUND);
}

// Each row writes the fields in wire order and breaks one of them, keeping what comes before it
// well formed so that the decoder gets as far as the bad field.
TEST(MessagesTest, OutOfRangeFieldsAreMalformed) {
  struct Row {
    const char* what;
    std::function<void(ByteWriter&)> write;
    std::function<HRESULT(std::span<const std::uint8_t>, std::string*)> decode;
  } rows[] = {
      {"unknown notification", [](ByteWriter& w) { w.U16(3); },
       [](auto bytes, std::string* error) {
         NotifyRequest m;
         return DecodeMessage(bytes, nullptr, &m, error);
       }},
      {"GetIDsOfNames without names",
       [](ByteWriter& w) {
         w.U64(1);
         w.U32(0);
         // A name count of zero, which is refused although the payload is complete.
         w.U32(0);
       },
       [](auto bytes, std::string* error) {
         GetIDsOfNamesRequest m;
         return DecodeMessage(bytes, nullptr, &m, error);
       }},
      {"more named arguments than arguments",
       [](ByteWriter& w) {
         w.U64(1);
         w.I32(0);
         w.U16(DISPATCH_METHOD);
         w.U32(0);
         w.U32(0);  // no arguments
         // One named argument against zero arguments. Named arguments label arguments that are
         // present, so their count cannot exceed the other.
         w.U32(1);
         w.I32(DISPID_PROPERTYPUT);
       },
       [](auto bytes, std::string* error) {
         InvokeRequest m;
         return DecodeMessage(bytes, nullptr, &m, error);
       }},
      {"unknown argument flag",
       [](ByteWriter& w) {
         w.U64(1);
         w.I32(0);
         w.U16(DISPATCH_METHOD);
         w.U32(0);
         w.U32(1);
         // A flag value the decoder does not know; the rest of the argument is valid.
         w.U8(0x80);
         w.U16(VT_EMPTY);
         w.U32(0);
       },
       [](auto bytes, std::string* error) {
         InvokeRequest m;
         return DecodeMessage(bytes, nullptr, &m, error);
       }},
      {"argument count beyond the input",
       [](ByteWriter& w) {
         w.U64(1);
         w.I32(0);
         w.U16(DISPATCH_METHOD);
         w.U32(0);
         // The largest count allowed, followed by nothing, so it must be refused for the missing
         // input and not for its size.
         w.U32(kMaxArguments);
       },
       [](auto bytes, std::string* error) {
         InvokeRequest m;
         return DecodeMessage(bytes, nullptr, &m, error);
       }},
      {"unknown member kind",
       [](ByteWriter& w) {
         w.I32(S_OK);
         w.String("I");
         w.Guid(kSomeIid);
         w.U32(1);
         w.I32(1);
         w.String("M");
         // The kind of the single member, outside the known values.
         w.U8(9);
         w.U32(0);
       },
       [](auto bytes, std::string* error) {
         GetTypeInfoReply m;
         return DecodeMessage(bytes, nullptr, &m, error);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ByteWriter w;
    row.write(w);
    std::string error;
    EXPECT_EQ(row.decode(w.bytes(), &error), RPC_E_INVALID_DATA);
    // The code alone is not enough: a refusal must also say what was wrong.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace ovra::rpc
