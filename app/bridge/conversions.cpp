/*
 * Carries values and callbacks across the boundary between the application and the core. The block
 * converters mostly pair one of two templates, callingThread or mainQueue, with a small function
 * that converts the core's argument; the template decides where the block runs. Each returned
 * closure shares ownership of the wrapped block, so the block lives as long as the core keeps the
 * function or a posted call is pending. JSON passes between the two libraries as compact text,
 * written by one and parsed by the other.
 */
#include "app/bridge/conversions.h"

#include <utility>

#include "app/bridge/block_wrapper.h"
#include "app/bridge/value_helpers.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

namespace {

// The closure of a function whose block runs on the calling thread with the core's arguments
// converted by `convert`.
template <class Function, class Block, class Convert>
Function callingThread(Block block, Convert convert) {
  auto wrapper = wrapBlock(std::move(block));
  // An empty block gives an empty function rather than a closure that calls nothing, so the core
  // can test whether a callback was supplied.
  if (!wrapper) return {};
  return [wrapper, convert](auto&&... args) {
    // The converted value is a temporary that lives until the block returns; a block that needs it
    // longer must copy it.
    wrapper->block()(convert(std::forward<decltype(args)>(args)...));
  };
}

// The same, with the block run on the main queue. The hop holds its own reference to the wrapper
// and the converted value, made before the core's arguments go away.
template <class Function, class Block, class Convert>
Function mainQueue(Block block, Convert convert) {
  auto wrapper = wrapBlock(std::move(block));
  if (!wrapper) return {};
  return [wrapper, convert](auto&&... args) {
    // The init-capture runs `convert` here, on the core's thread, before anything is posted.
    // Converting inside the posted lambda would read arguments that may already be gone.
    kui::MainQueue::post(
        [wrapper, value = convert(std::forward<decltype(args)>(args)...)] { wrapper->block()(value); });
  };
}

// A jansson result as text: "" for null, a string's characters, otherwise its compact JSON text.
std::string httpTaskText(const json_t* result) {
  // The explicit length keeps characters after an embedded NUL. A JSON string "ok" arrives as ok
  // without quotes, while an object arrives as its JSON text.
  if (result != nullptr && json_is_string(result))
    return std::string(json_string_value(result), json_string_length(result));
  return ApiConversions::stringFromCJSON(result);
}

}  // namespace

patch::JanssonPtr ApiConversions::cJSONFromString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return nullptr;
  // With flags 0 jansson accepts only an object or an array at the top level, so the text 42 gives
  // null although it is a JSON value.
  return patch::JanssonPtr(json_loadb(text->data(), text->size(), 0, nullptr));
}

std::string ApiConversions::stringFromJSONETTE(const jsonette::Json& value) {
  if (value.is_null()) return "";
  return value.dump();
}

std::string ApiConversions::stringFromCJSON(const json_t* value) { return patch::compact_text(value); }

std::optional<jsonette::Json> ApiConversions::dictionaryFromCJSON(const json_t* value) {
  if (value == nullptr || json_is_null(value)) return std::nullopt;
  return JSONObjectFromString(stringFromCJSON(value));
}

std::string ApiConversions::notificationPayloadText(const jsonette::Json& payload) {
  // Handled first because stringFromJSONETTE would keep the quotes and escapes of a string.
  if (payload.is_string()) return payload.string_value();
  return stringFromJSONETTE(payload);
}

libkestrun::UserActionSuccess ApiConversions::cUserSuccessFunctionFromSuccessBlock(UserSuccessBlock block) {
  return callingThread<libkestrun::UserActionSuccess>(std::move(block),
                                                      [](const std::string& s) { return s; });
}

libkestrun::UserActionFailure ApiConversions::cUserFailureFunctionFromFailureBlock(UserFailureBlock block) {
  return callingThread<libkestrun::UserActionFailure>(std::move(block),
                                                      [](KSUserActionErrorType e) { return e; });
}

libkestrun::AccountSuccess ApiConversions::cAccountSuccessFunctionFromSuccessBlock(
    AccountSuccessBlock block) {
  return callingThread<libkestrun::AccountSuccess>(std::move(block), [](const std::string& s) { return s; });
}

libkestrun::AccountFailure ApiConversions::cAccountFailureFunctionFromFailureBlock(
    AccountFailureBlock block) {
  return callingThread<libkestrun::AccountFailure>(std::move(block),
                                                   [](KSAccountActionErrorType e) { return e; });
}

FinishedFunction ApiConversions::cSuccessFunctionFromSuccessBlock(FinishedBlock block) {
  // The ids are copied into the optional because the block runs later, when the core's vector may
  // have changed or gone. An empty vector becomes nullopt, so the block never receives an empty
  // list.
  return mainQueue<FinishedFunction>(std::move(block), [](const std::vector<std::string>& ids) {
    return ids.empty() ? std::nullopt : std::optional<std::vector<std::string>>(ids);
  });
}

libkestrun::NotificationListener ApiConversions::cNotificationCallbackFromNotificationBlock(
    NotificationBlock block) {
  // Wrapped by hand because the listener takes two arguments and only the payload is converted,
  // while callingThread passes the block a single converted value.
  auto wrapper = wrapBlock(std::move(block));
  if (!wrapper) return {};
  return [wrapper](const std::string& name, const jsonette::Json& payload) {
    wrapper->block()(name, notificationPayloadText(payload));
  };
}

JsonFunction ApiConversions::cHttpTaskFunctionFromHttpTaskBlock(HttpTaskBlock block) {
  // The result is only read, with no reference taken or released; the text made from it is what
  // travels to the main queue.
  return mainQueue<JsonFunction>(std::move(block), [](json_t* result) { return httpTaskText(result); });
}

FetchFinishedFunction ApiConversions::cFetchFinishedFunctionFromFetchFinishedBlock(FetchFinishedBlock block) {
  return callingThread<FetchFinishedFunction>(std::move(block), [](const std::string& s) { return s; });
}

JsonFunction ApiConversions::cFetchErrorFunctionFromFetchErrorBlock(FetchErrorBlock block) {
  return callingThread<JsonFunction>(std::move(block), [](json_t* error) -> std::optional<jsonette::Json> {
    // A null pointer means no error. A JSON value that is neither an object nor an array also
    // reaches the block as nullopt, since JSONObjectFromString yields none for it.
    if (error == nullptr) return std::nullopt;
    return JSONObjectFromString(patch::compact_text(error));
  });
}

AutoSwipeGetSuccessFunction ApiConversions::cAutoSwipeGetSuccessFunctionFromGetSuccessBlock(
    AutoSwipeGetSuccessBlock block) {
  // The core's milliseconds become seconds since 1970, so 1500 reaches the block as 1.5.
  return callingThread<AutoSwipeGetSuccessFunction>(std::move(block), [](long long milliseconds) {
    return dateWithMillisecondsSince1970(static_cast<double>(milliseconds));
  });
}

}  // namespace kestrun
