// JSON handed to the application as text or values, and the application's blocks as the core's
// functions: what each block receives, where it runs, and how long it lives.
#include "app/bridge/conversions.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ApiConversions;
using OptionalIds = std::optional<std::vector<std::string>>;

// A jansson value of `text`, released with the test.
patch::JanssonPtr json(const char* text) {
  // JSON_DECODE_ANY lets a lone string, number or null stand at the top, which jansson otherwise
  // refuses. Where a test calls .get() on the temporary result, the pointer holds until the end of
  // that statement and no longer.
  return patch::JanssonPtr(json_loads(text, JSON_DECODE_ANY, nullptr));
}

TEST(ConversionsTest, JSONTextToJansson) {
  // Absent, empty and cut-off text all give the same null, so a caller cannot tell from the result
  // which it was.
  EXPECT_EQ(ApiConversions::cJSONFromString(std::nullopt), nullptr);
  EXPECT_EQ(ApiConversions::cJSONFromString(""), nullptr);
  EXPECT_EQ(ApiConversions::cJSONFromString("{\"a\":"), nullptr);
  // Like the text the application parses, only an object or an array at the top.
  EXPECT_EQ(ApiConversions::cJSONFromString("\"abc\""), nullptr);
  EXPECT_EQ(ApiConversions::cJSONFromString("2"), nullptr);
  patch::JanssonPtr value = ApiConversions::cJSONFromString(R"({"a": [1, "b"]})");
  ASSERT_NE(value, nullptr);
  // The text comes back compact: the spaces after the colon and the comma are gone, so a round
  // trip keeps the value but not the spelling.
  EXPECT_EQ(ApiConversions::stringFromCJSON(value.get()), R"({"a":[1,"b"]})");
}

TEST(ConversionsTest, JSONValuesToText) {
  // A default Json gives empty text, whereas a jansson null below gives "null" and just a missing
  // pointer gives "". Strings keep their quotes in both functions.
  EXPECT_EQ(ApiConversions::stringFromJSONETTE(Json()), "");
  EXPECT_EQ(ApiConversions::stringFromJSONETTE(Json("abc")), "\"abc\"");
  EXPECT_EQ(ApiConversions::stringFromJSONETTE(Json(Json::object{{"a", 1}})), R"({"a":1})");

  EXPECT_EQ(ApiConversions::stringFromCJSON(nullptr), "");
  EXPECT_EQ(ApiConversions::stringFromCJSON(json(R"("abc")").get()), "\"abc\"");
  EXPECT_EQ(ApiConversions::stringFromCJSON(json("null").get()), "null");
  EXPECT_EQ(ApiConversions::stringFromCJSON(json(R"({ "a" : [ 1 , 2 ] })").get()), R"({"a":[1,2]})");

  // Despite the name, an array passes as well as an object. A missing pointer, a JSON null and a
  // lone string give none.
  EXPECT_EQ(ApiConversions::dictionaryFromCJSON(nullptr), std::nullopt);
  EXPECT_EQ(ApiConversions::dictionaryFromCJSON(json("null").get()), std::nullopt);
  EXPECT_EQ(ApiConversions::dictionaryFromCJSON(json(R"("abc")").get()), std::nullopt);
  EXPECT_EQ(ApiConversions::dictionaryFromCJSON(json(R"({"a":[1]})").get()),
            Json(Json::object{{"a", Json::array{1}}}));
  EXPECT_EQ(ApiConversions::dictionaryFromCJSON(json("[true]").get()), Json(Json::array{true}));
}

TEST(ConversionsTest, NoBlockGivesNoFunction) {
  // The result tests false, so its holder can see that there is nothing to call. A wrapper around
  // the missing block would test true and fail when called.
  EXPECT_FALSE(ApiConversions::cUserSuccessFunctionFromSuccessBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cUserFailureFunctionFromFailureBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cAccountSuccessFunctionFromSuccessBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cAccountFailureFunctionFromFailureBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cSuccessFunctionFromSuccessBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cNotificationCallbackFromNotificationBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cHttpTaskFunctionFromHttpTaskBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cFetchFinishedFunctionFromFetchFinishedBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cFetchErrorFunctionFromFetchErrorBlock(nullptr));
  EXPECT_FALSE(ApiConversions::cAutoSwipeGetSuccessFunctionFromGetSuccessBlock(nullptr));
}

// These blocks run inside the call itself, on the calling thread, so `got` fills in the order of
// the statements without a drain.
TEST(ConversionsTest, CallingThreadBlocksRunAtOnceWithTheConvertedValue) {
  kui::testing::ScopedMainLoop loop;  // nothing may go through it
  std::vector<std::string> got;
  auto text = [&](const std::string& s) { got.push_back(s); };
  ApiConversions::cUserSuccessFunctionFromSuccessBlock(text)("user-1");
  ApiConversions::cAccountSuccessFunctionFromSuccessBlock(text)("account-1");
  ApiConversions::cFetchFinishedFunctionFromFetchFinishedBlock(text)("thread-1");
  // The error types reach the application as its own enums: TimedOut arrives as 7 here, and
  // ProviderUnavailable as 11 in the account block below.
  ApiConversions::cUserFailureFunctionFromFailureBlock([&](kestrun::KSUserActionErrorType e) {
    got.push_back("user error " + std::to_string(static_cast<int>(e)));
  })(libkestrun::UserActionErrorType::TimedOut);
  ApiConversions::cAccountFailureFunctionFromFailureBlock([&](kestrun::KSAccountActionErrorType e) {
    got.push_back("account error " + std::to_string(static_cast<int>(e)));
  })(libkestrun::AccountActionErrorType::ProviderUnavailable);
  // The core's milliseconds become seconds: 1500 arrives as 1.5, which to_string writes with six
  // decimals.
  ApiConversions::cAutoSwipeGetSuccessFunctionFromGetSuccessBlock(
      [&](double date) { got.push_back("date " + std::to_string(date)); })(1500);
  // A payload that is a string arrives without its JSON quotes, hence "n abc" in the expected
  // list.
  ApiConversions::cNotificationCallbackFromNotificationBlock(
      [&](const std::string& name, const std::string& p) { got.push_back(name + " " + p); })("n",
                                                                                             Json("abc"));
  EXPECT_EQ(got, (std::vector<std::string>{"user-1", "account-1", "thread-1", "user error 7",
                                           "account error 11", "date 1.500000", "n abc"}));
  // drain() returns 0, so no block was left on the main queue.
  EXPECT_EQ(loop->drain(), 0u);
}

TEST(ConversionsTest, TheFetchErrorIsParsedOrNone) {
  std::vector<std::optional<Json>> got;
  auto function = ApiConversions::cFetchErrorFunctionFromFetchErrorBlock(
      [&](const std::optional<Json>& e) { got.push_back(e); });
  // The block is called all three times, even when there is no error to report. A null pointer and
  // a JSON null both reach it as none; just the object is parsed.
  function(nullptr);
  function(json(R"({"error": "gone"})").get());
  function(json("null").get());
  EXPECT_EQ(got, (std::vector<std::optional<Json>>{std::nullopt, Json(Json::object{{"error", "gone"}}),
                                                   std::nullopt}));
}

// A string payload stays bare here, unlike in stringFromJSONETTE, which quotes it. Other values
// become compact JSON, except that null gives empty text while false is still written out.
TEST(ConversionsTest, TheNotificationPayloadAsText) {
  EXPECT_EQ(ApiConversions::notificationPayloadText(Json("abc")), "abc");
  EXPECT_EQ(ApiConversions::notificationPayloadText(Json(Json::object{{"a", Json::array{1, "x"}}})),
            R"({"a":[1,"x"]})");
  EXPECT_EQ(ApiConversions::notificationPayloadText(Json()), "");
  EXPECT_EQ(ApiConversions::notificationPayloadText(Json(false)), "false");
}

TEST(ConversionsTest, FinishedBlocksRunOnTheMainQueueWithNoneForNoIds) {
  kui::testing::ScopedMainLoop loop;
  std::vector<OptionalIds> got;
  auto function =
      ApiConversions::cSuccessFunctionFromSuccessBlock([&](const OptionalIds& ids) { got.push_back(ids); });
  {
    // An empty vector reaches the block as none, not as an empty list, so the application has one
    // form to check for "no ids".
    std::vector<std::string> none;
    std::vector<std::string> two{"a", "b"};
    function(none);
    function(two);
    two.clear();  // the core's vector may go before the hop runs
  }
  // Nothing has run yet, although both calls have returned and both vectors are gone. The ids must
  // therefore have been copied at the time of the call.
  EXPECT_TRUE(got.empty());
  loop->drain();
  EXPECT_EQ(got, (std::vector<OptionalIds>{std::nullopt, std::vector<std::string>{"a", "b"}}));
}

TEST(ConversionsTest, HttpTaskResultsRunOnTheMainQueueAsText) {
  kui::testing::ScopedMainLoop loop;
  std::vector<std::string> got;
  auto function =
      ApiConversions::cHttpTaskFunctionFromHttpTaskBlock([&](const std::string& s) { got.push_back(s); });
  function(nullptr);
  // The text has to be made during the call: a hop that kept the jansson pointer would read freed
  // memory. A string loses its quotes, a JSON null becomes "null", and the null pointer above
  // gives "".
  for (const char* text : {R"("abc")", R"({ "a" : 1, "b" : [true, null] })", "null", "12"}) {
    patch::JanssonPtr value = json(text);
    function(value.get());
  }  // each value is freed before the hop runs
  EXPECT_TRUE(got.empty());
  loop->drain();
  EXPECT_EQ(got, (std::vector<std::string>{"", "abc", R"({"a":1,"b":[true,null]})", "null", "12"}));
}

TEST(ConversionsTest, HopsFromAnotherThreadKeepTheCallersOrder) {
  kui::testing::ScopedMainLoop loop;
  std::vector<OptionalIds> got;
  auto function =
      ApiConversions::cSuccessFunctionFromSuccessBlock([&](const OptionalIds& ids) { got.push_back(ids); });
  // The thread works on its own copy of the function and only queues hops. The blocks run in
  // drain() on this thread, after the join, so `got` needs no lock.
  std::thread core([function] {
    for (int i = 0; i < 50; ++i) {
      std::vector<std::string> ids{std::to_string(i)};
      function(ids);
    }
  });
  core.join();
  loop->drain();
  // The count is asserted first because the loop below indexes all 50 entries. Entry i must hold
  // the id i, which fails if hops were lost or swapped.
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], std::vector<std::string>{std::to_string(i)});
}

// A function copied into several closures calls one block; the block, with what it captured, is
// released after the last copy and the last hop still on its way.
TEST(ConversionsTest, CopiesShareOneBlockReleasedAfterTheLastCopyAndHop) {
  kui::testing::ScopedMainLoop loop;
  auto token = std::make_shared<int>(0);
  // The weak pointer watches the block's captures without keeping them alive: it expires when the
  // last owner of the block lets go.
  std::weak_ptr<int> captured = token;
  auto calls = std::make_shared<int>(0);
  // The block holds `token` and `calls` by value. Once the test resets its own token, the block is
  // the sole owner of that one, while `calls` stays shared so that the count can be read after the
  // block is gone.
  kestrun::FinishedFunction function =
      ApiConversions::cSuccessFunctionFromSuccessBlock([token, calls](const OptionalIds&) { ++*calls; });
  token.reset();

  std::vector<kestrun::FinishedFunction> closures(3, function);
  function = nullptr;
  std::vector<std::string> ids{"x"};
  for (auto& closure : closures) closure(ids);
  // The original function and its three copies are now gone, which leaves the three queued hops as
  // the block's holders. Each drops its share once drained, so the token expires after the third
  // call.
  closures.clear();
  EXPECT_FALSE(captured.expired()) << "the hops on their way hold the block";
  loop->drain();
  EXPECT_EQ(*calls, 3);
  EXPECT_TRUE(captured.expired());

  // A stateful block is one block across the copies: each copy advances the same count.
  int seen = 0;
  // The count lives in the block's own state. Had each copy taken its own block, each would count
  // to 1 and `seen` would end at 1; with one shared block the three calls give 1, 2 and 3. These
  // calls run at once, so no drain is needed.
  auto counter = ApiConversions::cUserSuccessFunctionFromSuccessBlock(
      [n = 0, &seen](const std::string&) mutable { seen = ++n; });
  auto first = counter;
  auto second = counter;
  first("a");
  second("b");
  counter("c");
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace kestrun_test
