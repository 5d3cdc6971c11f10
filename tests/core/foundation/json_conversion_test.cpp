#include "core/foundation/json_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace patch {
namespace {

struct JanssonDeleter {
  void operator()(json_t* value) const { json_decref(value); }
};
using JanssonPtr = std::unique_ptr<json_t, JanssonDeleter>;

JanssonPtr load(const std::string& text) {
  json_error_t error;
  JanssonPtr value(json_loadb(text.data(), text.size(), JSON_DECODE_ANY | JSON_ALLOW_NUL, &error));
  if (!value) ADD_FAILURE() << text << ": " << error.text;
  return value;
}

TEST(JsonConversion, JanssonValuesSurviveTheRoundTripWithTheirTypes) {
  const char* cases[] = {
      "null",
      "true",
      "false",
      "5",
      "-9223372036854775808",
      "9223372036854775807",
      "2.5",
      "-1e300",
      "\"\"",
      "\"caf\\u00e9 \\u2014 \\ud83d\\ude00 \\u65e5\\u672c\"",
      "\"nul\\u0000inside\"",
      "[]",
      "{}",
      "[1, [2, [3, {\"a\": [true, null]}]], \"x\"]",
      "{\"big\": 1234567890123456789, \"neg\": -42, \"real\": 0.1, \"nested\": {\"k\\u00e9y\": {\"d\": []}},"
      " \"\\u00fcber\": \"\\u00e4\"}",
  };
  for (const char* text : cases) {
    JanssonPtr original = load(text);
    ASSERT_TRUE(original);
    jsonette::Json converted = json_from_jansson(original.get());
    JanssonPtr back(jansson_from_json(converted));
    ASSERT_TRUE(back) << text;
    EXPECT_TRUE(json_equal(original.get(), back.get()))
        << text << " came back as " << json_dumps(back.get(), JSON_ENCODE_ANY);
    EXPECT_EQ(json_typeof(original.get()), json_typeof(back.get())) << text;
  }
}

TEST(JsonConversion, JanssonValuesBecomeTheMatchingJsonetteValues) {
  EXPECT_TRUE(json_from_jansson(nullptr).is_null());
  jsonette::Json big = json_from_jansson(load("9223372036854775807").get());
  EXPECT_TRUE(big.is_integer());
  EXPECT_EQ(big.int64_value(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(json_from_jansson(load("\"a\\u0000b\"").get()).string_value(), std::string("a\0b", 3));
  EXPECT_EQ(json_from_jansson(load("{\"x\": [1, 2.5, \"s\"]}").get()),
            jsonette::Json(jsonette::Json::object{{"x", jsonette::Json::array{1, 2.5, "s"}}}));
}

// jansson reads number text without fraction or exponent as an integer, whatever made the number.
TEST(JsonConversion, NumbersWrittenAsPlainDigitsBecomeJanssonIntegers) {
  struct Case {
    jsonette::Json number;
    json_type type;
    double value;
  };
  const Case cases[] = {
      {jsonette::Json(3.0), JSON_INTEGER, 3},
      {jsonette::Json(-4.0), JSON_INTEGER, -4},
      {jsonette::Json(1234567890123.0), JSON_INTEGER, 1234567890123},
      {jsonette::Json(2.5), JSON_REAL, 2.5},
      {jsonette::Json(1e20), JSON_REAL, 1e20},  // written with an exponent
      {jsonette::Json(0.1), JSON_REAL, 0.1},
      {jsonette::Json(7), JSON_INTEGER, 7},
  };
  for (const Case& c : cases) {
    JanssonPtr converted(jansson_from_json(c.number));
    ASSERT_TRUE(converted) << c.number.dump();
    EXPECT_EQ(json_typeof(converted.get()), c.type) << c.number.dump();
    EXPECT_EQ(json_number_value(converted.get()), c.value) << c.number.dump();
  }
  // A jansson real of whole value comes back from its round trip as an integer.
  JanssonPtr back(jansson_from_json(json_from_jansson(load("3.0").get())));
  EXPECT_TRUE(json_is_integer(back.get()));
}

std::string dumped(const json_t* value) {
  char* text = json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY);
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

// What the writer writes itself, or "(left to json_dumps)".
std::string written(const json_t* value) {
  std::string out;
  return append_compact_text(out, value) ? out : "(left to json_dumps)";
}

// compact_text writes what json_dumps writes, byte for byte, whatever the value holds. Every value
// the writer leaves to json_dumps gets json_dumps' text by construction, so for ordinary values
// the test asks the writer itself, which must not leave them.
TEST(JsonConversion, CompactTextIsWhatJanssonWrites) {
  const char* written_cases[] = {
      "null",
      "true",
      "-9223372036854775808",
      "9223372036854775807",
      "0",
      "\"\"",
      "\"quote \\\" backslash \\\\ slash / tab \\t nl \\n cr \\r bs \\b ff \\f bell \\u0007 us \\u001f del "
      "\\u007f\"",
      "\"caf\\u00e9 \\u2014 \\ud83d\\ude00 \\u65e5\\u672c\"",
      "\"nul\\u0000inside\"",
      "[]",
      "{}",
      "[1,[2,[3,{\"a\":[true,null,false]}]],\"x\",{}]",
      "{\"z\":1,\"a\":{\"k\\u00e9y\\n\":{\"d\":[]}},\"m\":\"v\",\"\":\"\"}",
      "{\"bob@x.example\":{\"name\":\"Bob \\\"B\\\"\",\"is_original_participant\":true,\"sent_at\":100}}",
  };
  for (const char* text : written_cases) {
    JanssonPtr value = load(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(written(value.get()), dumped(value.get())) << text;
    EXPECT_EQ(compact_text(value.get()), dumped(value.get())) << text;
  }
  // Reals are jansson's to write.
  JanssonPtr reals = load("[0.1,2.5,-1e300,{\"r\":3.0}]");
  EXPECT_EQ(written(reals.get()), "(left to json_dumps)");
  EXPECT_EQ(compact_text(reals.get()), dumped(reals.get()));

  // A key with a NUL in it, and text jansson was given unchecked that is not UTF-8 (which neither
  // can write).
  JanssonPtr object(json_object());
  json_object_setn_new_nocheck(object.get(), "n\0ul", 4, json_integer(2));
  EXPECT_EQ(written(object.get()), "{\"n\\u0000ul\":2}");
  EXPECT_EQ(compact_text(object.get()), dumped(object.get()));
  for (const std::string bad : {"a\xFF", "\xC0\x80", "\xED\xA0\x80", "x\xE2\x82"}) {
    JanssonPtr broken(json_pack("[s,{s:o}]", "ok", "k", json_stringn_nocheck(bad.data(), bad.size())));
    EXPECT_EQ(compact_text(broken.get()), dumped(broken.get()));
    EXPECT_EQ(compact_text(broken.get()), "");
  }
  EXPECT_EQ(compact_text(nullptr), "");
}

// Nesting deeper than the writer goes, and a value that holds itself (which would never end), are
// left to json_dumps: the first is written, the second is refused.
TEST(JsonConversion, CompactTextOfDeepAndLoopingValues) {
  for (const char* shape : {"[", "{\"k\":"}) {
    for (const int depth : {kCompactTextDepth, kCompactTextDepth + 1, 1000}) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += shape;
      text += "1";
      for (int i = depth; i > 0; --i) text += shape[0] == '[' ? "]" : "}";
      JanssonPtr value = load(text);
      ASSERT_TRUE(value) << depth;
      EXPECT_EQ(compact_text(value.get()), text) << depth;
      EXPECT_EQ(compact_text(value.get()), dumped(value.get())) << depth;
      EXPECT_EQ(written(value.get()), depth <= kCompactTextDepth ? text : "(left to json_dumps)") << depth;
    }
  }

  json_t* object = json_object();
  json_t* array = json_array();
  json_object_set(object, "a", array);
  json_array_append(array, object);
  EXPECT_EQ(written(object), "(left to json_dumps)");
  EXPECT_EQ(dumped(object), "");
  EXPECT_EQ(compact_text(object), "");
  EXPECT_EQ(compact_text(array), "");
  json_array_clear(array);  // breaks the loop, or neither would be released
  json_decref(array);
  json_decref(object);
}

TEST(JsonConversion, APartJanssonCannotHoldIsMendedWhereItStands) {
  // Bytes that are not UTF-8 are dropped from that string or key alone; the rest of the value stays.
  std::string error;
  jsonette::Json value(jsonette::Json::object{
      {"bad", std::string("a\xFF"
                          "b\xFE\xC0\x80"
                          "c")},
      {std::string("k\xFF"
                   "ey"),
       1},
      {"good", "caf\xC3\xA9"},
      {"truncated", std::string("x\xE2\x82")},
      {"surrogate", std::string("\xED\xA0\x80y")},
      {"inf", std::numeric_limits<double>::infinity()},
      {"n", 7},
      {std::string("n\0ul", 4), 2},
      {"huge", jsonette::Json::parse("123456789012345678901234", error)},
  });
  JanssonPtr converted(jansson_from_json(value));
  ASSERT_TRUE(json_is_object(converted.get()));
  EXPECT_STREQ(json_string_value(json_object_get(converted.get(), "bad")), "abc");
  EXPECT_EQ(json_integer_value(json_object_get(converted.get(), "key")), 1);
  EXPECT_STREQ(json_string_value(json_object_get(converted.get(), "good")), "caf\xC3\xA9");
  EXPECT_STREQ(json_string_value(json_object_get(converted.get(), "truncated")), "x");
  EXPECT_STREQ(json_string_value(json_object_get(converted.get(), "surrogate")), "y");
  EXPECT_TRUE(json_is_null(json_object_get(converted.get(), "inf")));
  EXPECT_EQ(json_integer_value(json_object_get(converted.get(), "n")), 7);
  EXPECT_EQ(json_integer_value(json_object_getn(converted.get(), "n\0ul", 4)), 2);
  EXPECT_DOUBLE_EQ(json_real_value(json_object_get(converted.get(), "huge")), 1.2345678901234568e23);

  // A bad byte is found wherever it falls in a long text, whole words of ASCII before it or not.
  const std::string ascii(19, 'a');
  for (size_t at = 0; at <= ascii.size(); ++at) {
    for (const std::string bad : {"\xFF", "\xC3", "\xE2\x82"}) {
      const std::string text = ascii.substr(0, at) + bad + ascii.substr(at) + "\xC3\xA9z";
      JanssonPtr mended(jansson_from_json(jsonette::Json(jsonette::Json::object{{text, text}})));
      const std::string expected = ascii + "\xC3\xA9z";
      EXPECT_STREQ(json_string_value(json_object_get(mended.get(), expected.c_str())), expected.c_str())
          << at;
    }
  }
  // A sequence cut short by the end of the text, after whole words of ASCII or none.
  for (const size_t words : {0, 1, 2}) {
    for (const std::string cut : {"\xC3", "\xE2\x82", "\xF0\x9F\x98"}) {
      const std::string expected(8 * words, 'a');
      const std::string text = expected + cut;
      JanssonPtr mended(jansson_from_json(jsonette::Json(jsonette::Json::object{{text, text}})));
      EXPECT_STREQ(json_string_value(json_object_get(mended.get(), expected.c_str())), expected.c_str())
          << words;
    }
  }

  JanssonPtr scalar(jansson_from_json(jsonette::Json("top")));
  EXPECT_STREQ(json_string_value(scalar.get()), "top");
}

}  // namespace
}  // namespace patch
