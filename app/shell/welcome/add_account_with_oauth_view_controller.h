// The OAuth step of adding a mail account (Gmail, type 1): the provider's authorisation page in a
// web view; when the provider redirects to the registered redirect URL, the code in the redirect's
// query is handed to the core in place of a password.
//
// The request: setBaseURL builds the authorisation URL from the provider's endpoint and the
// parameters "response_type" "code", "client_id", "redirect_uri", "access_type" "offline",
// "approval_prompt" "force" and the scopes separated by single spaces (OAuthSettings::current()).
//
// The web view shows the provider's site as it is (its scripts run, its HTTPS sub-resources load)
// on a network session of its own, an ephemeral one dropped with the view: the cookies of one
// sign-in attempt never reach another attempt, which makes a new controller, nor any other web
// view. Every navigation, redirects included, passes the navigation policy: one to the redirect
// URL's host is ignored, so the redirect target never loads; a main frame's carries the answer.
// Its code is taken (percent-decoded: the provider encodes it in the redirect); a redirect without
// a code (the user denied access) goes back as Cancel does, without an alert. After every
// finished load a script in the "kestrun" world fits the provider's page to the 320-point window.
// A failed hand-over shows the core's alert and leaves the page as it is; the user leaves with
// Cancel.
//
// The step's view: the provider's name as its title, a white background, and the "Cancel" link as
// the title-bar button (windowLeftBarButton), which the welcome window places.
//
// Ownership: the controller owns its view, which owns the web view; the controller is the web
// view's delegate and the Cancel link's target, and clears itself from both when it goes.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/welcome/add_account_view_controller.h"
#include "ui/kit/web_view.h"

namespace kestrun {

class AddAccountWithOAuthViewController : public AddAccountViewController, public kui::WebViewDelegate {
 public:
  // Names and values, in the order they go into the query.
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  // The script run in the "kestrun" world after each load.
  static const char* const kFitPageScript;

  // Type 1 sets up the request from OAuthSettings::current(); another type sets up none.
  explicit AddAccountWithOAuthViewController(int32_t emailType);
  ~AddAccountWithOAuthViewController() override;

  // The authorisation URL: `base`, a "?" unless it ends with one, then every parameter as
  // "name=value" joined by "&", both escaped (encodedURLParameterString), with "redirect_uri" set
  // to `redirectURL` (in place when given, else last). An empty base or redirect URL changes
  // nothing.
  void setBaseURL(const std::string& base, const Parameters& params, const std::string& redirectURL);
  // UTF-8 percent escapes of everything but letters, digits and "-._~".
  static std::string encodedURLParameterString(const std::string& text);
  // The value of the first "code=value" part of the URL's query, percent-decoded; none without
  // one (or with one that does not decode).
  static std::optional<std::string> parseCodeFromUrl(const std::string& url);
  // Hands the code to the core: with the re-authorisation address when one is set, else with ""
  // (the server learns the address from the provider).
  void succeededWithCode(const std::string& code);

  const std::string& oauthURL() const { return oauthURL_; }
  const std::string& redirectURL() const { return redirectURL_; }
  // Null until the view is made.
  const std::shared_ptr<kui::WebView>& webView() const { return webView_; }

  // kui::WebViewDelegate.
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  void didFinishLoad(kui::WebView& view, bool mainFrame) override;

 protected:
  std::shared_ptr<KTWelcomeStepView> loadView() override;

 private:
  std::string oauthURL_;
  std::string redirectURL_;
  std::shared_ptr<kui::WebView> webView_;
};

}  // namespace kestrun
