// Reading what the compose code asked of a recording web view: the envelopes the script bridge
// delivered (each evaluation "kestrunBridge.receive(<json>)"), the page calls among them, and the
// page functions the editor evaluated with their JSON arguments.
#pragma once

#include <string>
#include <vector>

#include "jsonette/json.h"
#include "ui/kit/headless/recording_web_view.h"

namespace kestrun_test {

// The JSON value between `prefix` and the closing ")" of an evaluated script; null when the script
// is no such call.
inline jsonette::Json argumentsOf(const std::string& script, const std::string& prefix) {
  if (script.rfind(prefix, 0) != 0 || script.empty() || script.back() != ')') return nullptr;
  std::string error;
  return jsonette::Json::parse("[" + script.substr(prefix.size(), script.size() - prefix.size() - 1) + "]", error);
}

// The envelopes the bridge delivered, in order.
inline std::vector<jsonette::Json> deliveredEnvelopes(const kui::RecordingWebView& page) {
  std::vector<jsonette::Json> envelopes;
  for (const kui::RecordingWebView::Evaluation& evaluation : page.evaluations()) {
    jsonette::Json args = argumentsOf(evaluation.script, "kestrunBridge.receive(");
    if (args.is_array() && evaluation.world == "kestrun") envelopes.push_back(args[0]);
  }
  return envelopes;
}

// The calls {"functionName", "params"} sent to the page's default handler, in order.
inline std::vector<jsonette::Json> pageCalls(const kui::RecordingWebView& page) {
  std::vector<jsonette::Json> calls;
  for (const jsonette::Json& envelope : deliveredEnvelopes(page)) {
    if (!envelope["handlerName"].is_string()) calls.push_back(envelope["data"]);
  }
  return calls;
}

inline std::vector<std::string> pageCallNames(const kui::RecordingWebView& page) {
  std::vector<std::string> names;
  for (const jsonette::Json& call : pageCalls(page)) names.push_back(call["functionName"].string_value());
  return names;
}

// The params of the last call of `name`; null when there was none.
inline jsonette::Json lastCall(const kui::RecordingWebView& page, const std::string& name) {
  jsonette::Json found;
  for (const jsonette::Json& call : pageCalls(page)) {
    if (call["functionName"] == jsonette::Json(name)) found = call["params"];
  }
  return found;
}

// The evaluations of a page function ("insertList", "kestrunEditor.insertHTML"), each as the array
// of its arguments.
inline std::vector<jsonette::Json> functionCalls(const kui::RecordingWebView& page, const std::string& function) {
  std::vector<jsonette::Json> calls;
  for (const kui::RecordingWebView::Evaluation& evaluation : page.evaluations()) {
    jsonette::Json args = argumentsOf(evaluation.script, function + "(");
    if (args.is_array()) calls.push_back(args);
  }
  return calls;
}

}  // namespace kestrun_test
