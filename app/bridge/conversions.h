// The conversions every bridge method uses between the application's values and the core's: JSON
// handed to the application as text or as a parsed value, and the application's blocks turned into
// the std::function values the core stores and calls later.
//
// `Api` (the bridge facade) derives from ApiConversions, so these are its class methods:
// `Api::cSuccessFunctionFromSuccessBlock(...)`. Text is UTF-8 on both sides and string vectors are
// the same type on both sides, so those conversions are the identity and are not written; where
// the application tells nil from empty, it uses std::optional.
//
// Block conversions. An empty block gives an empty function. Otherwise the block is wrapped once in
// a shared BlockWrapper (block_wrapper.h) and the function's closure holds only that pointer. When
// the core calls the function, the core's arguments are converted at once (they may be references
// into core data, or jansson values the core frees after the call) and the block runs either on
// the calling thread (the core's thread for every core operation) or on the main queue, as the
// table says; a hop to the main queue holds its own reference to the wrapper and to the converted
// value. Hops arrive in the order in which the core called the functions.
//
//   converter                                block receives                              runs on
//   cUserSuccessFunctionFromSuccessBlock     the core's string                           calling thread
//   cUserFailureFunctionFromFailureBlock     the failure code                            calling thread
//   cAccountSuccessFunctionFromSuccessBlock  the account id                              calling thread
//   cAccountFailureFunctionFromFailureBlock  the failure code                            calling thread
//   cSuccessFunctionFromSuccessBlock         the ids, or nullopt when there are none     main queue
//   cNotificationCallbackFromNotificationBlock  the name and the payload as text         calling thread
//   cHttpTaskFunctionFromHttpTaskBlock       the result as text                          main queue
//   cFetchFinishedFunctionFromFetchFinishedBlock  the core's string                      calling thread
//   cFetchErrorFunctionFromFetchErrorBlock   the error parsed, or nullopt for none       calling thread
//   cAutoSwipeGetSuccessFunctionFromGetSuccessBlock  the time as a date                  calling thread
//
// A block that runs on the core thread must not touch views: the application's blocks hop to the
// main queue themselves where they need to.
//
// Threads: every member may be called on any thread; none touches shared state but the wrapper's
// atomic count.
#pragma once

#include <jansson.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/foundation/json_conversion.h"

namespace kestrun {

// The core's enumerations, passed with the same values on both sides.
using KSUserActionErrorType = libkestrun::UserActionErrorType;
using KSAccountActionErrorType = libkestrun::AccountActionErrorType;

// The application's blocks. A date is seconds since 1970 (see value_helpers.h).
using UserSuccessBlock = std::function<void(const std::string& result)>;
using UserFailureBlock = std::function<void(KSUserActionErrorType error)>;
using AccountSuccessBlock = std::function<void(const std::string& accountId)>;
using AccountFailureBlock = std::function<void(KSAccountActionErrorType error)>;
// The ids a store change reported, or nullopt when it reported none.
using FinishedBlock = std::function<void(const std::optional<std::vector<std::string>>& ids)>;
using NotificationBlock = std::function<void(const std::string& name, const std::string& payload)>;
using HttpTaskBlock = std::function<void(const std::string& result)>;
using FetchFinishedBlock = std::function<void(const std::string& threadId)>;
// The error object or array, or nullopt when there is none.
using FetchErrorBlock = std::function<void(const std::optional<jsonette::Json>& error)>;
using AutoSwipeGetSuccessBlock = std::function<void(double date)>;

// The core's function types that the converters return.
using FinishedFunction = std::function<void(std::vector<std::string>&)>;
using JsonFunction = std::function<void(json_t*)>;
using FetchFinishedFunction = std::function<void(const std::string&)>;
using AutoSwipeGetSuccessFunction = std::function<void(long long)>;

class ApiConversions {
 public:
  // --- Values. ---

  // A new jansson value owned by the caller; null for nullopt, "" or text that does not parse.
  static patch::JanssonPtr cJSONFromString(const std::optional<std::string>& text);
  // "" for a null value; otherwise its compact JSON text (a string keeps its quotes).
  static std::string stringFromJSONETTE(const jsonette::Json& value);
  // "" for null or a value that cannot be written; otherwise its compact JSON text, any value.
  static std::string stringFromCJSON(const json_t* value);
  // nullopt for null or a JSON null; otherwise the compact text parsed as JSONObjectFromString
  // does (an object or an array; nullopt for any other value).
  static std::optional<jsonette::Json> dictionaryFromCJSON(const json_t* value);

  // --- Blocks. ---

  static libkestrun::UserActionSuccess cUserSuccessFunctionFromSuccessBlock(UserSuccessBlock block);
  static libkestrun::UserActionFailure cUserFailureFunctionFromFailureBlock(UserFailureBlock block);
  static libkestrun::AccountSuccess cAccountSuccessFunctionFromSuccessBlock(AccountSuccessBlock block);
  static libkestrun::AccountFailure cAccountFailureFunctionFromFailureBlock(AccountFailureBlock block);
  static FinishedFunction cSuccessFunctionFromSuccessBlock(FinishedBlock block);
  static libkestrun::NotificationListener cNotificationCallbackFromNotificationBlock(NotificationBlock block);
  static JsonFunction cHttpTaskFunctionFromHttpTaskBlock(HttpTaskBlock block);
  static FetchFinishedFunction cFetchFinishedFunctionFromFetchFinishedBlock(FetchFinishedBlock block);
  static JsonFunction cFetchErrorFunctionFromFetchErrorBlock(FetchErrorBlock block);
  static AutoSwipeGetSuccessFunction cAutoSwipeGetSuccessFunctionFromGetSuccessBlock(
      AutoSwipeGetSuccessBlock block);

  // The payload of a notification as the application's blocks receive it: a JSON string's
  // characters, "" for null, the compact JSON text of any other value.
  static std::string notificationPayloadText(const jsonette::Json& payload);
};

}  // namespace kestrun
