// The wire bytes of the service messages: what the service expects to read and what it sends.
#include <gtest/gtest.h>

#include <string>

#include "protocol/front.pb.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(ProtoEncoding, SmallMessagesHaveTheirExactBytes) {
  protocol::FileDataToServer eos;
  eos.mutable_eos();  // an empty member of the oneof is still written
  EXPECT_EQ(eos.SerializeAsString(), Bytes({0x22, 0x00}));

  protocol::ExecuteResponse done;
  done.set_success(true);
  done.set_msg("");
  EXPECT_EQ(done.SerializeAsString(), Bytes({0x08, 0x01}));

  protocol::ExecuteRequest::Flag on;
  on.mutable_varbool()->set_name("all");
  EXPECT_EQ(on.SerializeAsString(), Bytes({0x0a, 0x05, 0x0a, 0x03, 'a', 'l', 'l'}));

  // Zero values are not written.
  protocol::LoginResponse refused;
  refused.set_success(false);
  refused.set_msg("");
  EXPECT_EQ(refused.SerializeAsString(), "");
}

TEST(ProtoEncoding, FieldsAreWrittenInNumberOrder) {
  protocol::FileDataToServer::TypeContent c;
  c.set_chunk("z");
  c.set_position(7);
  c.set_filesize(9);
  c.set_filename("a");
  EXPECT_EQ(c.SerializeAsString(),
            Bytes({0x0a, 0x01, 'a', 0x10, 0x09, 0x18, 0x07, 0x22, 0x01, 'z'}));
}

TEST(ProtoEncoding, UnknownFieldsAreSkippedAndCanBeDropped) {
  // A LoginRequest with the unused number 3 (a string) between known fields, and a newer
  // varint field 15 in a response.
  protocol::LoginRequest req;
  ASSERT_TRUE(
      req.ParseFromString(Bytes({0x0a, 0x01, 'r', 0x1a, 0x03, 'x', 'y', 'z', 0x22, 0x01, 'u'})));
  EXPECT_EQ(req.revision(), "r");
  EXPECT_EQ(req.username(), "u");
  req.DiscardUnknownFields();
  EXPECT_EQ(req.SerializeAsString(), Bytes({0x0a, 0x01, 'r', 0x22, 0x01, 'u'}));

  protocol::ExecuteResponse resp;
  ASSERT_TRUE(resp.ParseFromString(Bytes({0x08, 0x01, 0x78, 0x2a, 0x22, 0x02, 'h', 'i'})));
  EXPECT_TRUE(resp.success());
  EXPECT_EQ(resp.msg(), "hi");
}

TEST(ProtoEncoding, SchemaIsRegisteredUnderItsFileAndFullNames) {
  EXPECT_EQ(protocol::LoginResponse::Restrictions::descriptor()->full_name(),
            "protocol.LoginResponse.Restrictions");
  EXPECT_EQ(protocol::ExecuteRequest::Flag::TypeStringMultiple::descriptor()->full_name(),
            "protocol.ExecuteRequest.Flag.TypeStringMultiple");
  EXPECT_EQ(protocol::LoginRequest::descriptor()->file()->name(), "front.proto");
  const auto* front = protocol::LoginRequest::descriptor()->file()->FindServiceByName("Front");
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->full_name(), "protocol.Front");
  EXPECT_EQ(front->method_count(), 7);
  EXPECT_EQ(
      protocol::ExecuteRequest::descriptor()->FindFieldByName("full_command_line")->json_name(),
      "fullCommandLine");
}

}  // namespace
