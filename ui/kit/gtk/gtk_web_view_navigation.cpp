// The web view's navigation policy and the signals of its loads, its web process and its
// resources.
#include "ui/kit/gtk/gtk_web_view.h"

#include <memory>
#include <optional>
#include <string>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"
#include "ui/kit/gtk/key_translation.h"
#include "ui/kit/gtk/local_files.h"
#include "ui/kit/gtk/web_engine.h"

namespace kui::gtk {

namespace {

// Whether a main frame's navigation to `url` would read a local document.
bool isLocalDocument(const std::string& url) {
  const std::string routed = std::string(kLocalFileScheme) + ":";
  return isLocalPrefix(url) || g_ascii_strncasecmp(url.c_str(), routed.c_str(), routed.size()) == 0;
}

// Whether two file: URLs name the same path, however each is spelled (escapes, "localhost");
// their queries and fragments aside.
bool sameLocalFile(const std::string& url, const std::string& other) {
  auto pathOf = [](const std::string& text) {
    GCharPtr path(g_filename_from_uri(text.substr(0, text.find_first_of("?#")).c_str(), nullptr, nullptr));
    return path ? std::optional<std::string>(path.get()) : std::nullopt;
  };
  std::optional<std::string> path = pathOf(url);
  return path && path == pathOf(other);
}

NavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::kLinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::kFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::kReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::kFormResubmitted;
    default:
      return NavigationType::kOther;
  }
}

}  // namespace

gboolean GtkWebView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  GtkWebView* self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  NavigationAction asked;
  asked.url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  asked.isUserGesture = webkit_navigation_action_is_user_gesture(action);
  // The engine does not tell which frame navigates. An inner frame's load comes as a navigation
  // the page makes by itself, which is taken for the main frame's only as the view's own load.
  // Where the page's scripts run, they move the main frame by themselves (a sign-in page handing
  // its answer on), which cannot be told from an inner frame's load: there it is the main frame's.
  const bool byItself =
      !self->configuration().javaScriptEnabled &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
      !asked.isUserGesture && !webkit_navigation_action_is_redirect(action);
  // A page loaded without a base address is the engine's "about:blank".
  const bool ownLoad =
      self->ownLoadPending_ && asked.url == (self->loadedURL_.empty() ? "about:blank" : self->loadedURL_);
  if (ownLoad) self->ownLoadPending_ = false;
  asked.isMainFrame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (!byItself || ownLoad);
  asked.modifierFlags = modifierFlags(GdkModifierType(webkit_navigation_action_get_modifiers(action)));
  asked.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
  // A delegate that throws has not allowed the navigation.
  NavigationPolicy policy = guard("the navigation delegate", NavigationPolicy::kIgnore, [&] {
    return self->delegate() ? self->delegate()->decidePolicyForNavigationAction(*self, asked)
                            : NavigationPolicy::kAllow;
  });
  // A local document is read by the engine's own file loader: the page goes only to the one the
  // view loaded, whatever the delegate answered (local_files.h). Every frame's navigation is
  // checked: a main frame's by itself passes as an inner frame's.
  if (isLocalDocument(asked.url) && !sameLocalFile(asked.url, self->loadedURL_)) {
    logLocalFileRefusal(asked.url, "a navigation the view did not start");
    policy = NavigationPolicy::kIgnore;
  }
  if (policy == NavigationPolicy::kAllow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);  // a new window is never opened by the view itself
  }
  return TRUE;
}

void GtkWebView::loadChanged(WebKitWebView*, WebKitLoadEvent event, GtkWebView* self) {
  // The waiting work may let go of the view: it stays until this handler is done.
  std::shared_ptr<View> keep = self->shared_from_this();
  // The keys in flight went to the document now gone: they are never reported.
  if (event == WEBKIT_LOAD_COMMITTED) self->forgetKeysInFlight();
  if (event == WEBKIT_LOAD_STARTED) self->ownLoadPending_ = false;
  if (self->delegate() == nullptr) return;
  if (event == WEBKIT_LOAD_STARTED) self->delegate()->didStartProvisionalLoad(*self, true);
  if (event == WEBKIT_LOAD_FINISHED) self->delegate()->didFinishLoad(*self, true);
}

gboolean GtkWebView::loadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, GtkWebView* self) {
  if (self->delegate() != nullptr) self->delegate()->didFailLoad(*self, errorOf(error));
  return FALSE;
}

void GtkWebView::webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, GtkWebView* self) {
  // The waiting work may let go of the view: it stays until this handler is done.
  std::shared_ptr<View> keep = self->shared_from_this();
  // The keys in flight went with the page.
  self->forgetKeysInFlight();
  // The next process is asked again: until it answers, the page's local folders are out of its rules.
  self->probeRouter();
  self->applyRules();
  if (self->delegate() != nullptr) self->delegate()->webProcessDidTerminate(*self);
}

void GtkWebView::resourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                     GtkWebView* self) {
  g_signal_connect_object(
      resource, "finished",
      G_CALLBACK(+[](WebKitWebResource* finished, gpointer native) {
        GtkWebView* view = WebEngine::shared().viewOf(WEBKIT_WEB_VIEW(native));
        WebKitURIResponse* response = webkit_web_resource_get_response(finished);
        if (view == nullptr || view->delegate() == nullptr || response == nullptr) return;
        guard("a resource's response", [&] {
          WebResponse told;
          told.url = webkit_uri_response_get_uri(response);
          told.status = static_cast<int>(webkit_uri_response_get_status_code(response));
          if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, headers);
            const char* name = nullptr;
            const char* value = nullptr;
            while (soup_message_headers_iter_next(&iter, &name, &value))
              told.headers.emplace_back(name, value);
          }
          view->delegate()->didReceiveResponse(*view, told);
        });
      }),
      self->webView(), GConnectFlags(0));
}

}  // namespace kui::gtk
