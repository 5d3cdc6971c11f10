// Dates in seconds against the core's milliseconds, and JSON text against parsed values.
#include "app/bridge/value_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kestrun_test {
namespace {

using jsonette::Json;

TEST(ValueHelpersTest, MillisecondsRoundUpAndDatesKeepFractions) {
  struct Case {
    double date;
    double milliseconds;
  };
  // The rounding is a ceiling, not away from zero: 1.0001 s is 1000.1 ms and gives 1001, while
  // -1.0005 s is -1000.5 ms and gives -1000.
  for (const Case& c : {Case{1.0001, 1001}, Case{1.5, 1500}, Case{0, 0}, Case{1.0, 1000},
                        Case{-1.0005, -1000}, Case{1700000000.0004, 1700000000001}}) {
    EXPECT_EQ(kestrun::millisecondsSince1970(c.date), c.milliseconds) << c.date;
  }
  // The way back rounds nothing, so 1 ms stays 0.001 s, and negative times keep their sign.
  EXPECT_DOUBLE_EQ(kestrun::dateWithMillisecondsSince1970(1500), 1.5);
  EXPECT_DOUBLE_EQ(kestrun::dateWithMillisecondsSince1970(1), 0.001);
  EXPECT_DOUBLE_EQ(kestrun::dateWithMillisecondsSince1970(-2500), -2.5);
}

TEST(ValueHelpersTest, TheCoreTimeOfADateIsWholeAndInRange) {
  struct Case {
    std::optional<double> date;
    int64_t time;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  // A missing date and NaN both become 0, and values outside int64_t stop at its ends; a plain
  // cast of 1e300 or an infinity to int64_t would be undefined behaviour.
  for (const Case& c :
       {Case{1.0001, 1001}, Case{std::nullopt, 0}, Case{std::nan(""), 0}, Case{-1.0005, -1000},
        Case{1e300, std::numeric_limits<int64_t>::max()}, Case{infinity, std::numeric_limits<int64_t>::max()},
        Case{-infinity, std::numeric_limits<int64_t>::min()}}) {
    EXPECT_EQ(kestrun::coreTimeFromDate(c.date), c.time) << c.date.value_or(-0.0);
  }
}

TEST(ValueHelpersTest, CountsBeyondThirtyTwoBitsAreHeldAtTheNearerEnd) {
  constexpr int64_t kTwoToThe32 = int64_t{1} << 32;
  EXPECT_EQ(kestrun::coreInt32(7), 7);
  EXPECT_EQ(kestrun::coreInt32(-7), -7);
  // One past 2^32 tells clamping from wrapping: keeping just the low 32 bits would turn 2^32 + 1
  // into 1 and its negative into -1.
  EXPECT_EQ(kestrun::coreInt32(kTwoToThe32 + 1), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(kestrun::coreInt32(-kTwoToThe32 - 1), std::numeric_limits<int32_t>::min());
}

TEST(ValueHelpersTest, OnlyAnObjectOrAnArrayIsAJSONObject) {
  EXPECT_EQ(kestrun::JSONObjectFromString(R"({"a":[1,"b"]})"),
            Json(Json::object{{"a", Json::array{1, "b"}}}));
  EXPECT_EQ(kestrun::JSONObjectFromString(" [1] "), Json(Json::array{1}));
  // The rejects are absent or empty text, complete JSON values that are neither object nor array,
  // and text that is cut short or has something after the value.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("\"abc\""),
        std::optional<std::string>("2"), std::optional<std::string>("null"),
        std::optional<std::string>("{\"a\":"), std::optional<std::string>("[1] x")}) {
    EXPECT_EQ(kestrun::JSONObjectFromString(text), std::nullopt) << text.value_or("(none)");
  }
}

TEST(ValueHelpersTest, OnlyAnObjectOrAnArrayIsWritten) {
  EXPECT_EQ(kestrun::dataWithJSONObject(Json(Json::object{{"a", 1}, {"b", "c d"}})), R"({"a":1,"b":"c d"})");
  EXPECT_EQ(kestrun::dataWithJSONObject(Json(Json::array{})), "[]");
  // The first is an absent value and the second a present JSON null; both give nullopt, as a lone
  // string or number does.
  for (const std::optional<Json>& value : {std::optional<Json>(), std::optional<Json>(Json()),
                                           std::optional<Json>(Json("abc")), std::optional<Json>(Json(2))}) {
    EXPECT_EQ(kestrun::dataWithJSONObject(value), std::nullopt);
  }
}

}  // namespace
}  // namespace kestrun_test
