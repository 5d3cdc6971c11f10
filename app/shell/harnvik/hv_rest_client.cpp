/*
 * Builds signed calls for one user of a session and sees them through to the delegate. A call is
 * signed with the credential store picked in the constructor, given the base headers and handed to
 * send(), which starts it and keeps it in requests_. At its end the completion method parses the
 * reply and tells the delegate, and the request is then removed if the client still exists.
 */
#include "app/shell/harnvik/hv_rest_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/shell/harnvik/hv_environment.h"
#include "ui/kit/bundle.h"

namespace harnvik {

namespace {

constexpr char kSdkVersion[] = "HarnvikDesktopSDK/1.0";

}  // namespace

// The session must not be null: root_ is read from session_, which is declared first and therefore
// already holds the moved pointer.
HVRestClient::HVRestClient(std::shared_ptr<HVSession> session, std::string userId)
    : session_(std::move(session)), root_(session_->root()), userId_(std::move(userId)) {
  credentialStore_ = session_->credentialStoreForUserId(userId_);
  if (!credentialStore_) credentialStore_ = session_->newConsumerStore();
}

std::string HVRestClient::userAgent() { return appName() + "/" + appVersion() + " " + kSdkVersion; }

std::string HVRestClient::bestLanguage() {
  // The language part of the user's locale ("de_CH.UTF-8" gives "de"); English without one.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string language;
    for (const char* c = value; std::isalpha(static_cast<unsigned char>(*c)); ++c)
      language += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // The first variable that is set decides, usable or not: "C" gives "c", one letter, so the
    // result is "en" even if a later variable names a language.
    if (language.size() >= 2 && language.size() <= 3) return language;
    break;
  }
  return "en";
}

std::string HVRestClient::appName() {
  std::string name = HVEnvironment::current()->appDisplayName;
  // A space would split the name in the user agent: "My App" at 2.1 sends "MyApp/2.1" before the
  // SDK's part.
  std::erase(name, ' ');
  return name;
}

std::string HVRestClient::appVersion() {
  const std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  return bundle ? bundle->shortVersion() : "";
}

void HVRestClient::hv_addBaseHeadersToRequest(HVURLRequest& request) {
  request.setValue(userAgent(), "User-Agent");
  request.setValue(appName(), "X-Harnvik-App-Name");
  request.setValue(appVersion(), "X-Harnvik-App-Version");
}

HVURLRequest HVRestClient::requestWithHost(const std::string& host, const std::string& path,
                                           const HVParameters& parameters) {
  return requestWithHostPathParametersMethod(host, path, parameters, "GET");
}

HVURLRequest HVRestClient::requestWithHostPathParametersMethod(const std::string& host,
                                                               const std::string& path,
                                                               const HVParameters& parameters,
                                                               const std::string& method) {
  const std::string url =
      std::string(kHVProtocolHTTPS) + "://" + host + "/" + HVEnvironment::current()->apiVersion + path;
  HVParameters all = credentialStore_->oauthParameters();
  all.insert(all.end(), parameters.begin(), parameters.end());
  HVURLRequest request = HVOAuthSignedRequest(url, method, all, credentialStore_->signingKey());
  // The signature covers no headers, so these can be added after it.
  hv_addBaseHeadersToRequest(request);
  return request;
}

HVRequest& HVRestClient::send(HVURLRequest request, void (HVRestClient::*selector)(HVRequest&)) {
  // The client owns the request, so the completion starts only while the client is there; but the
  // delegate it tells may drop the client, after which the request is not removed from it.
  std::weak_ptr<const bool> alive = alive_;
  requests_.push_back(HVRequest::start(std::move(request), [this, selector, alive](HVRequest& done) {
    if (alive.expired()) return;
    (this->*selector)(done);
    if (!alive.expired()) removeRequest(done);
  }));
  // The completion comes through the main queue, so it can't run before the request is stored
  // here, and the caller still has time to set its user info. The reference holds until the
  // request is removed.
  return *requests_.back();
}

void HVRestClient::removeRequest(const HVRequest& request) {
  std::erase_if(requests_, [&](const std::shared_ptr<HVRequest>& held) { return held.get() == &request; });
}

void HVRestClient::loadAccountInfo() {
  HVRequest& request = send(requestWithHost(HVEnvironment::current()->apiHost, "/account/info", {}),
                            &HVRestClient::requestDidLoadAccountInfo);
  request.setUserInfo({{"root", root_}});
}

void HVRestClient::requestDidLoadAccountInfo(HVRequest& request) {
  // Afterwards there is either a reply or an error, since a failed parse sets one; the failure
  // branch below relies on that when it dereferences the error.
  std::optional<HVJsonObject> reply = request.error() ? std::nullopt : request.parseResponseAsDictionary();
  if (std::shared_ptr<HVRestClientDelegate> listener = delegate()) {
    if (reply) {
      // Missing fields arrive as empty text and still count as success.
      listener->loadedAccountInfo(
          *this, {reply->stringValue("uid").value_or(""), reply->string("display_name").value_or(""),
                  reply->string("email").value_or("")});
    } else {
      listener->loadAccountInfoFailedWithError(*this, *request.error());
    }
  }
}

}  // namespace harnvik
