#include "core/foundation/json_text_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using jsonette::Json;

// The count must agree with the writer for every kind of value, every escape and every number
// form, or a trace line and the bound on held documents would misstate what they measure.
TEST(JsonTextSize, EqualsTheLengthOfTheWrittenText) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string err;
  const Json parsed = Json::parse(
      R"({"type":"ACCOUNT_SNAPSHOT","id":"7","result":{"docs":{"email":[{"_id":"e1","preview":"a \"b\"\n\tc\\",)"
      R"("to":[{"name":"Ann","address":"ann@example.com"}],"created_at":1700000000123,"score":0.25}],)"
      R"("item":[],"list":[{}]}},"error":null,"more":[true,false,null,[],[[]],-1.5e-300]})",
      err);
  ASSERT_TRUE(err.empty()) << err;

  const std::vector<Json> cases = {
      Json(),
      Json(true),
      Json(false),
      Json(0),
      Json(-42),
      Json(static_cast<int64_t>(std::numeric_limits<int64_t>::min())),
      Json(0.1),
      Json(-0.0),
      Json(1e300),
      Json(0x1p63),
      Json(-0x1p70),
      Json(std::numeric_limits<double>::infinity()),
      Json(std::nan("")),
      Json(""),
      Json("plain"),
      Json(every_byte),
      Json(std::string("\0\x1f\x7f", 3)),
      // Multi-byte characters, line and paragraph separators among them, and bytes that are not
      // UTF-8 at all go out as they are.
      Json("caf\xc3\xa9 \xe2\x80\xa8\xe2\x80\xa9 \xf0\x9f\x93\xa7 \xff\xfe\xc3"),
      Json(Json::array{}),
      Json(Json::array{Json(1)}),
      Json(Json::array{Json(1), Json("two"), Json(), Json(Json::array{})}),
      Json(Json::object{}),
      Json(Json::object{{"k", Json(1)}}),
      Json(Json::object{{every_byte, Json(every_byte)}, {"", Json(Json::object{})}, {"a\"b", Json(false)}}),
      parsed,
  };
  for (const Json& value : cases)
    EXPECT_EQ(libkestrun::json_text_size(value), value.dump().size()) << value.dump();

  for (int c = 0; c < 256; ++c) {
    const Json one(std::string(1, static_cast<char>(c)));
    EXPECT_EQ(libkestrun::json_text_size(one), one.dump().size()) << "byte " << c;
  }
}

}  // namespace
