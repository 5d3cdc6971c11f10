// Playing a compose view's page in a recording web view: loading it, pushing its frozen draft as
// a keystroke does, and answering the round trip that a close or pop-out waits for.
#pragma once

#include <string>

#include "app/compose/compose_view.h"
#include "compose_page_fixture.h"
#include "jsonette/json.h"
#include "ui/kit/headless/recording_web_view.h"

namespace kestrun_test {

inline kui::RecordingWebView& page(const kestrun::ComposeView& view) {
  return static_cast<kui::RecordingWebView&>(view.composeWebView()->webView());
}

// The page's push after a keystroke: its body as it stands.
inline bool type(const kestrun::ComposeView& view, const std::string& html) {
  return page(view).postMessage(
      "kestrunBridge", "kestrun",
      jsonette::Json::object{{"handlerName", "frozenDraft"},
                             {"data", jsonette::Json::object{{"message", html}, {"isFullBody", false}}}});
}

// Answers every call of the page's "getMessage" handler the view made (an answered one is answered
// again, which the bridge ignores); how many calls there were.
inline size_t answerRoundTrips(const kestrun::ComposeView& view) {
  size_t answered = 0;
  for (const jsonette::Json& envelope : deliveredEnvelopes(page(view))) {
    if (envelope["handlerName"] != jsonette::Json("getMessage")) continue;
    page(view).postMessage("kestrunBridge", "kestrun",
                           jsonette::Json::object{{"responseId", envelope["callbackId"]},
                                                  {"responseData", jsonette::Json::object{{"message", ""}}}});
    ++answered;
  }
  return answered;
}

}  // namespace kestrun_test
