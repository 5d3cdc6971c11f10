/*
 * Pins down how vector clocks compare, count up, merge and pass through JSON. The tests build
 * clocks from literal entry lists and check results by value, so they lean on clock equality as
 * well as on the operation under test. Ordering is checked in both directions, and the operations
 * that return a new clock are also checked for leaving their operand alone. The JSON tests go
 * through parsed text, so they cover the numbers and keys as the parser delivers them.
 */
#include "core/store/vector_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace libkestrun::internal {
namespace {

// Lets a braced entry list stand where a clock is needed; the list is taken by value and moved in.
VectorClock clock(VectorClock::Entries entries) { return VectorClock(std::move(entries)); }

jsonette::Json parse_clock_json(const std::string& text) {
  std::string error;
  jsonette::Json value = jsonette::Json::parse(text, error);
  EXPECT_TRUE(error.empty()) << text;
  return value;
}

TEST(VectorClock, HappenedBefore) {
  struct Case {
    VectorClock::Entries a;
    VectorClock::Entries b;
    bool a_before_b;
    bool b_before_a;
  };
  const Case cases[] = {
      {{}, {}, false, false},
      {{}, {{"A", 0}}, true, false},  // a present 0 is more than nothing
      {{{"A", 1}}, {{"A", 1}, {"B", 0}}, true, false},
      {{{"A", 1}, {"B", 1}}, {{"A", 1}, {"B", 2}}, true, false},
      {{{"A", 2}}, {{"A", 1}, {"B", 5}}, false, false},            // concurrent
      {{{"A", 1}, {"C", 1}}, {{"A", 9}, {"B", 9}}, false, false},  // C missing in b
      {{{"B", 1}}, {{"A", 1}, {"B", 1}}, true, false},             // b's extra key sorts first
      {{{"A", 3}, {"B", 4}}, {{"A", 3}, {"B", 4}}, false, false},
      {{{"A", 4294967295u}}, {{"A", 1}}, false, true},  // counters compare unsigned
  };
  for (const Case& c : cases) {
    // Asking both ways tells concurrent from ordered: {A:2} and {A:1,B:5} give false twice, as A
    // is ahead on one side and B on the other.
    EXPECT_EQ(clock(c.a) < clock(c.b), c.a_before_b)
        << clock(c.a).to_json().dump() << " < " << clock(c.b).to_json().dump();
    EXPECT_EQ(clock(c.b) < clock(c.a), c.b_before_a)
        << clock(c.b).to_json().dump() << " < " << clock(c.a).to_json().dump();
  }
}

TEST(VectorClock, IncrementedCopiesAndSaturates) {
  const VectorClock empty;
  EXPECT_EQ(empty.incremented("D"), clock({{"D", 1}}));
  EXPECT_TRUE(empty.entries().empty());

  const VectorClock two = clock({{"D", 1}, {"E", 7}});
  EXPECT_EQ(two.incremented("D"), clock({{"D", 2}, {"E", 7}}));
  EXPECT_EQ(two, clock({{"D", 1}, {"E", 7}}));

  // Wrapping to 0 would make the newer version look older than the one it replaces.
  const VectorClock full = clock({{"D", 4294967295u}});
  EXPECT_EQ(full.incremented("D"), full);
  EXPECT_FALSE(full.incremented("D") < full);
}

TEST(VectorClock, JoinedCoversBoth) {
  // The join takes the larger counter of each key: A is max(2, 1) = 2, while B and C come from the
  // one side that has them.
  const VectorClock a = clock({{"A", 2}, {"B", 1}});
  const VectorClock b = clock({{"A", 1}, {"C", 3}});
  const VectorClock join = a.joined(b);
  EXPECT_EQ(join, clock({{"A", 2}, {"B", 1}, {"C", 3}}));
  EXPECT_EQ(b.joined(a), join);
  for (const VectorClock& part : {a, b}) {
    EXPECT_TRUE(join.covers(part));
    EXPECT_FALSE(part.covers(join));
  }
  EXPECT_TRUE(a.covers(a));
  EXPECT_FALSE(a.covers(b)) << "concurrent";
  EXPECT_EQ(a.joined(clock({{"A", 1}})), a);
}

TEST(VectorClock, FromJson) {
  struct Case {
    const char* json;
    VectorClock::Entries expected;
  };
  // Fractions are cut towards zero and negatives wrap modulo 2^32, so -2.5 becomes -2 and then
  // 4294967294. A value that is no number counts as 1.
  const Case cases[] = {
      {R"({"A":3,"B":"x","C":true,"D":null})", {{"A", 3}, {"B", 1}, {"C", 1}, {"D", 1}}},
      {R"({"A":2.9,"B":-1,"C":-2.5})", {{"A", 2}, {"B", 4294967295u}, {"C", 4294967294u}}},
      {R"({"A":{},"B":[]})", {{"A", 1}, {"B", 1}}},
      {R"({"A":4294967296,"B":1e300})", {{"A", 4294967295u}, {"B", 4294967295u}}},  // saturates
      {R"([1,2])", {}},
      {R"("A")", {}},
      {R"(null)", {}},
  };
  for (const Case& c : cases) {
    // The old entry must vanish in every case, non-objects included: loading replaces and never
    // merges.
    VectorClock value = clock({{"OLD", 5}});
    value.from_json(parse_clock_json(c.json));
    EXPECT_EQ(value, clock(c.expected)) << c.json;
  }
}

TEST(VectorClock, JsonRoundTripKeepsLargeCounters) {
  // 3000000000 does not fit a signed 32-bit integer, the quote in the key needs escaping, and the
  // 0 must not be dropped.
  const VectorClock value = clock({{"A", 3000000000u}, {"dev\"ice", 0}});
  VectorClock read;
  read.from_json(parse_clock_json(value.to_json().dump()));
  EXPECT_EQ(read, value);
  EXPECT_EQ(VectorClock().to_json().dump(), "{}");
}

}  // namespace
}  // namespace libkestrun::internal
