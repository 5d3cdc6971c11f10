#include "app/shell/welcome/add_account_with_oauth_view_controller.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/link_button.h"
#include "app/controls/palette.h"
#include "app/controls/script_world.h"
#include "app/controls/typography.h"
#include "app/controls/url_escaping.h"
#include "app/shell/welcome/kt_welcome_step_view.h"
#include "app/shell/welcome/oauth_settings.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

namespace {

constexpr int32_t kGmail = 1;

// The host of an absolute URL in lower case, without user information, port or brackets; "" when
// the URL names none.
std::string hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  std::string_view authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority.substr(0, authority.find(':'));
  if (authority.starts_with('[')) host = authority.substr(1, authority.find(']') - 1);  // an IPv6 address
  std::string lowered(host);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// The URL's query, without "?" and the fragment; "" without one. The fragment goes first: a "?"
// after the "#" belongs to the fragment.
std::string_view queryOf(std::string_view url) {
  url = url.substr(0, url.find('#'));
  const size_t mark = url.find('?');
  if (mark == std::string_view::npos) return {};
  return url.substr(mark + 1);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

}  // namespace

const char* const AddAccountWithOAuthViewController::kFitPageScript =
    "var style=document.createElement('style');     style.type='text/css';     "
    "style.innerHTML='body {min-width: 320px; max-width:320px}';     document.head.appendChild(style);";

AddAccountWithOAuthViewController::AddAccountWithOAuthViewController(int32_t emailType)
    : AddAccountViewController(emailType) {
  if (emailType != kGmail) return;
  const std::shared_ptr<const OAuthSettings> settings = OAuthSettings::current();
  setBaseURL(settings->endpoint,
             {{"response_type", "code"},
              {"client_id", settings->clientID},
              {"redirect_uri", settings->redirectURL},
              {"access_type", "offline"},
              {"approval_prompt", "force"},
              {"scope", joined(settings->scopes)}},
             settings->redirectURL);
}

AddAccountWithOAuthViewController::~AddAccountWithOAuthViewController() {
  if (webView_ && webView_->delegate() == this) webView_->setDelegate(nullptr);
  // The link may stay in the title bar a little longer than this controller.
  if (auto step = std::dynamic_pointer_cast<KTWelcomeStepView>(kui::ViewController::view())) {
    if (step->windowLeftBarButton()) step->windowLeftBarButton()->setTarget(nullptr);
  }
}

void AddAccountWithOAuthViewController::setBaseURL(const std::string& base, const Parameters& params,
                                                   const std::string& redirectURL) {
  if (base.empty() || redirectURL.empty()) return;
  std::string url = base;
  if (!url.ends_with('?')) url += '?';
  // Every "redirect_uri" among the parameters goes: the given URL stands where the first stood.
  Parameters all;
  bool redirectPlaced = false;
  for (const auto& [name, value] : params) {
    if (name != "redirect_uri") {
      all.emplace_back(name, value);
    } else if (!redirectPlaced) {
      all.emplace_back(name, redirectURL);
      redirectPlaced = true;
    }
  }
  if (!redirectPlaced) all.emplace_back("redirect_uri", redirectURL);
  for (const auto& [name, value] : all)
    url += encodedURLParameterString(name) + "=" + encodedURLParameterString(value) + "&";
  url.pop_back();  // the last "&"
  oauthURL_ = std::move(url);
  redirectURL_ = redirectURL;
}

std::string AddAccountWithOAuthViewController::encodedURLParameterString(const std::string& text) {
  return percentEscape(text, kReservedEscapes);
}

std::optional<std::string> AddAccountWithOAuthViewController::parseCodeFromUrl(const std::string& url) {
  std::string_view query = queryOf(url);
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view part = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos || part.find('=', equals + 1) != std::string_view::npos) continue;
    if (part.substr(0, equals) != "code") continue;
    std::optional<std::string> code = percentUnescape(part.substr(equals + 1));
    if (!code || code->empty()) return std::nullopt;
    return code;
  }
  return std::nullopt;
}

void AddAccountWithOAuthViewController::succeededWithCode(const std::string& code) {
  handingOver_ = true;
  std::weak_ptr<AddAccountWithOAuthViewController> weak =
      std::static_pointer_cast<AddAccountWithOAuthViewController>(shared_from_this());
  // A refused code leaves the page up: the next redirect may bring a good one.
  handOver(reauthEmailAddress().value_or(""), code, kGmail, [weak] {
    if (std::shared_ptr<AddAccountWithOAuthViewController> self = weak.lock()) self->handingOver_ = false;
  });
}

std::shared_ptr<KTWelcomeStepView> AddAccountWithOAuthViewController::loadView() {
  auto step = std::make_shared<KTWelcomeStepView>();
  step->setWindowTitle(Api::getTitleForAccountType(emailType()));
  step->setWindowBackgroundColor(kui::Color::white());

  auto cancel = std::make_shared<KTLinkButton>();
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::titleFont();
  attributes.foregroundColor = PellavineColor::kestrunBlueColor();
  cancel->fillTitle(kui::localized("Cancel"), attributes);
  cancel->setTarget(this);
  cancel->setAction("onCancel");
  step->setWindowLeftBarButton(cancel);

  kui::WebView::Configuration configuration;
  configuration.ephemeral = true;
  // The provider's own site: its sign-in pages may need their scripts, style sheets and pictures.
  configuration.javaScriptEnabled = true;
  webView_ = kui::WebView::make(configuration);
  webView_->setSubresourceRules({{"https"}, {}});
  webView_->setDelegate(this);
  webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  step->addSubview(webView_);
  const std::map<std::string, kui::View*> views = {{"webView", webView_.get()}};
  step->addVisualConstraints("H:|-(0)-[webView]-(0)-|", 0, {}, views);
  step->addVisualConstraints("V:|-(0)-[webView]-(0)-|", 0, {}, views);

  setView(step);
  if (!oauthURL_.empty()) webView_->loadURL(oauthURL_);
  return step;
}

kui::NavigationPolicy AddAccountWithOAuthViewController::decidePolicyForNavigationAction(
    kui::WebView&, const kui::NavigationAction& action) {
  // A redirect URL without a host would otherwise match every page without one (about:blank).
  const std::string redirectHost = hostOf(redirectURL_);
  if (redirectHost.empty() || hostOf(action.url) != redirectHost) return kui::NavigationPolicy::kAllow;
  // The redirect target never loads; only the main frame's navigation carries the answer, and
  // only the first one of an attempt: a repeated redirect would add the account twice or go back
  // two steps.
  if (!action.isMainFrame || handingOver_) return kui::NavigationPolicy::kIgnore;
  handingOver_ = true;
  std::optional<std::string> code = parseCodeFromUrl(action.url);
  // Acted on from the main queue: the window may take this step away, and the web view is still
  // deciding.
  std::weak_ptr<AddAccountWithOAuthViewController> weak =
      std::static_pointer_cast<AddAccountWithOAuthViewController>(shared_from_this());
  kui::MainQueue::postToOwner(weak, [code](const auto& self) {
    if (code) {
      self->succeededWithCode(*code);
    } else {
      self->onCancel();
    }
  });
  return kui::NavigationPolicy::kIgnore;
}

void AddAccountWithOAuthViewController::didFinishLoad(kui::WebView& view, bool) {
  view.evaluate(kFitPageScript, kScriptWorld, nullptr);
}

}  // namespace kestrun
