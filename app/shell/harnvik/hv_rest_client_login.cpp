// The sign-in calls of HVRestClient (see hv_rest_client.h).
#include <map>
#include <variant>

#include "app/controls/string_helpers.h"
#include "app/shell/harnvik/hv_environment.h"
#include "app/shell/harnvik/hv_log.h"
#include "app/shell/harnvik/hv_rest_client.h"

namespace harnvik {

namespace {

constexpr std::chrono::seconds kTimeout{20};

using Fields = std::map<std::string, std::string>;

// A token reply as the log may show it: the value of every "oauth_token_secret" hidden, since the
// log reaches the system log and the secret with its token signs as the user.
std::string withoutSecrets(const std::string& reply) {
  std::string shown;
  size_t start = 0;
  for (;;) {
    const size_t end = reply.find('&', start);
    std::string part = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t equals = part.find('=');
    if (equals != std::string::npos && equals + 1 < part.size() &&
        kestrun::decodeHTMLString(part.substr(0, equals)) == "oauth_token_secret") {
      part.replace(equals + 1, std::string::npos, "<hidden>");
    }
    shown += part;
    if (end == std::string::npos) return shown;
    shown += '&';
    start = end + 1;
  }
}

// The fields of a token reply (URL-query text): every one of `names` must be there and not empty.
// Otherwise the error to report: the request's own, or code 1004 with an ERROR line.
std::variant<Fields, kui::Error> tokenReply(const HVRequest& request,
                                            std::initializer_list<const char*> names, const char* operation) {
  if (request.error()) return *request.error();
  Fields fields = kestrun::dictionaryFromURLQuery(request.resultString());
  for (const char* name : names) {
    auto found = fields.find(name);
    if (found == fields.end() || found->second.empty()) {
      HVLogError(std::string("Invalid response for ") + operation + ": " +
                 withoutSecrets(request.resultString()));
      return kui::Error{HVErrorDomain, kHVErrorIncompleteTokenReply, {}};
    }
  }
  return fields;
}

// A sign-in reply's credentials: "token", "secret" and "uid", none of them empty. Without one the
// session would hold an unusable user, so the call fails (code 1004, as for the token steps).
std::optional<kui::Error> missingCredentials(const HVJsonObject& reply) {
  if (reply.string("token").value_or("").empty() || reply.string("secret").value_or("").empty() ||
      reply.stringValue("uid").value_or("").empty()) {
    return kui::Error{HVErrorDomain, kHVErrorIncompleteTokenReply, {}};
  }
  return std::nullopt;
}

}  // namespace

HVParameters HVRestClient::hv_loginBaseParametersWithEmail(const std::string& email,
                                                           const std::string& password) const {
  return {{"email", email}, {"password", password}, {"locale", bestLanguage()}};
}

void HVRestClient::postToAPIPathWithoutTokenAndSecret(const std::string& path, const HVParameters& parameters,
                                                      void (HVRestClient::*selector)(HVRequest&)) {
  const std::shared_ptr<const HVEnvironment> environment = HVEnvironment::current();
  const std::string url =
      std::string(kHVProtocolHTTPS) + "://" + environment->apiHost + "/" + environment->apiVersion + path;
  HVCredentialStore& store = *credentialStore_;
  // Signed by the consumer alone: the call is made before the user has a token, and the service
  // refuses one here. The request token of unfinished token steps is set aside as well, since
  // the store signs with it when there is no access token.
  std::optional<std::string> token = store.accessToken();
  std::optional<std::string> secret = store.accessTokenSecret();
  std::optional<std::string> requestToken = store.requestToken();
  std::optional<std::string> requestSecret = store.requestTokenSecret();
  store.setAccessToken(std::nullopt);
  store.setAccessTokenSecret(std::nullopt);
  store.setRequestToken(std::nullopt);
  store.setRequestTokenSecret(std::nullopt);
  HVParameters all = store.oauthParameters();
  all.insert(all.end(), parameters.begin(), parameters.end());
  const std::string signingKey = store.signingKey();
  store.setAccessToken(std::move(token));
  store.setAccessTokenSecret(std::move(secret));
  store.setRequestToken(std::move(requestToken));
  store.setRequestTokenSecret(std::move(requestSecret));
  HVURLRequest request = HVOAuthSignedRequest(url, "POST", all, signingKey);
  request.timeout = kTimeout;
  hv_addBaseHeadersToRequest(request);
  send(std::move(request), selector);
}

void HVRestClient::loginWithEmail(const std::string& email, const std::string& password) {
  postToAPIPathWithoutTokenAndSecret("/login", hv_loginBaseParametersWithEmail(email, password),
                                     &HVRestClient::requestDidLogin);
}

void HVRestClient::loginWithEmailPasswordRequireRole(const std::string& email, const std::string& password,
                                                     int role) {
  HVParameters parameters = hv_loginBaseParametersWithEmail(email, password);
  if (role == 1) parameters.emplace_back("require_role", "personal");
  if (role == 2) parameters.emplace_back("require_role", "work");
  postToAPIPathWithoutTokenAndSecret("/login", parameters, &HVRestClient::requestDidLogin);
}

void HVRestClient::verifyTwoFactorWithCheckpointToken(const std::string& checkpointToken,
                                                      const std::string& factorCode) {
  postToAPIPathWithoutTokenAndSecret(
      "/twofactor_verify",
      {{"checkpoint_token", checkpointToken}, {"twofactor_code", factorCode}, {"locale", bestLanguage()}},
      &HVRestClient::requestDidVerifyTwoFactor);
}

void HVRestClient::resendTwoFactorCodeWithCheckpointToken(const std::string& checkpointToken) {
  postToAPIPathWithoutTokenAndSecret("/twofactor_resend",
                                     {{"checkpoint_token", checkpointToken}, {"locale", bestLanguage()}},
                                     &HVRestClient::requestDidResendTwoFactorCode);
}

void HVRestClient::createAccount(const std::string& email, const std::string& password,
                                 const std::string& firstName, const std::string& lastName, bool devMode) {
  HVParameters parameters = {
      {"email", email}, {"password", password}, {"first_name", firstName}, {"last_name", lastName}};
  if (devMode) parameters.emplace_back("admin_only", "true");
  HVRequest& request = send(
      requestWithHostPathParametersMethod(HVEnvironment::current()->apiHost, "/account", parameters, "POST"),
      &HVRestClient::requestDidCreateAccount);
  request.setUserInfo({parameters.begin(), parameters.end()});
}

void HVRestClient::resetPassword(const std::string& email) {
  const HVParameters parameters = {{"email", email}};
  HVRequest& request = send(requestWithHostPathParametersMethod(HVEnvironment::current()->apiHost,
                                                                "/password_reset", parameters, "GET"),
                            &HVRestClient::requestDidResetPassword);
  request.setUserInfo({parameters.begin(), parameters.end()});
}

void HVRestClient::loadBrindletAccountInfo() {
  HVRequest& request = send(requestWithHost(HVEnvironment::current()->apiHost, "/account/info",
                                            {{"register_for_brindlet", "true"}}),
                            &HVRestClient::requestDidLoadAccountInfo);
  request.setUserInfo({{"root", root_}});
}

void HVRestClient::loadRequestTokenForAccount(const std::string& account, const std::string& callbackURL) {
  HVRequest& request = send(requestWithHost(HVEnvironment::current()->apiHost, "/oauth/request_token",
                                            {{"use_oauth1a", "true"}, {"oauth_callback", callbackURL}}),
                            &HVRestClient::requestDidLoadRequestToken);
  request.setUserInfo({{"email", account}});
}

void HVRestClient::loadAccessToken(const std::string& verifier) {
  if (!requestTokenLoaded()) {
    HVLogError("HVRestClient: You must get a request token and authorize it before getting an access token");
    return;
  }
  send(requestWithHost(HVEnvironment::current()->apiHost, "/oauth/access_token",
                       {{"oauth_verifier", verifier}}),
       &HVRestClient::requestDidLoadAccessToken);
}

bool HVRestClient::isRoleMismatchError(const kui::Error& error) {
  auto reason = error.info.find("error_reason");
  return error.domain == HVErrorDomain && error.code == 403 && reason != error.info.end() &&
         reason->second == "role_mismatch";
}

bool HVRestClient::requestTokenLoaded() const { return credentialStore_->requestToken().has_value(); }

void HVRestClient::clearRequestToken() {
  credentialStore_->setRequestToken(std::nullopt);
  credentialStore_->setRequestTokenSecret(std::nullopt);
}

std::optional<std::string> HVRestClient::authorizationURL() const {
  const std::optional<std::string>& token = credentialStore_->requestToken();
  if (!token) {
    HVLogError("HVRestClient: You must get a request token before creating the authorize url");
    return std::nullopt;
  }
  const std::shared_ptr<const HVEnvironment> environment = HVEnvironment::current();
  return std::string(kHVProtocolHTTPS) + "://" + environment->webHost + "/" + environment->apiVersion +
         "/oauth/authorize?oauth_token=" + kestrun::encodedAsURLQueryValue(*token) +
         "&locale=" + kestrun::encodedAsURLQueryValue(bestLanguage());
}

void HVRestClient::saveLoginInfo(const HVJsonObject& reply) {
  saveAccessToken(reply.string("token").value_or(""), reply.string("secret").value_or(""),
                  reply.stringValue("uid").value_or(""));
}

void HVRestClient::saveAccessToken(const std::string& token, const std::string& secret,
                                   const std::string& userId) {
  session_->setAccessToken(token, secret, userId);
  userId_ = userId;
  credentialStore_ = session_->credentialStoreForUserId(userId);
}

void HVRestClient::requestDidLogin(HVRequest& request) {
  std::shared_ptr<HVRestClientDelegate> listener = delegate();
  std::optional<HVJsonObject> reply = request.error() ? std::nullopt : request.parseResponseAsDictionary();
  std::optional<kui::Error> incomplete;
  if (!reply) {
    if (listener) listener->loginFailedWithError(*this, *request.error());
  } else if (reply->boolean("requires_twofactor")) {
    const std::string mode = reply->string("twofactor_delivery_mode").value_or("");
    int deliveryMode = 0;
    if (mode == "offline") {
      deliveryMode = 1;
    } else if (mode != "sms") {
      HVLogInfo("Unknown twofactor_delivery_mode " + mode + ", defaulting to SMS.");
    }
    if (listener) {
      listener->restClientDidReceiveTwoFactorAuthChallenge(
          *this, reply->string("checkpoint_token").value_or(""), reply->string("twofactor_desc").value_or(""),
          deliveryMode);
    }
  } else if ((incomplete = missingCredentials(*reply))) {
    if (listener) listener->loginFailedWithError(*this, *incomplete);
  } else {
    saveLoginInfo(*reply);
    if (listener) listener->restClientDidLogin(*this);
  }
}

void HVRestClient::requestDidVerifyTwoFactor(HVRequest& request) {
  std::shared_ptr<HVRestClientDelegate> listener = delegate();
  std::optional<HVJsonObject> reply = request.error() ? std::nullopt : request.parseResponseAsDictionary();
  std::optional<kui::Error> failure = reply ? missingCredentials(*reply) : request.error();
  if (!failure) {
    saveLoginInfo(*reply);
    if (listener) listener->restClientDidLogin(*this);
  } else if (listener) {
    listener->twoFactorAuthVerifyFailedWithError(*this, *failure);
  }
}

void HVRestClient::requestDidResendTwoFactorCode(HVRequest& request) {
  std::shared_ptr<HVRestClientDelegate> listener = delegate();
  const bool parsed = !request.error() && request.parseResponseAsDictionary();
  if (listener) {
    if (parsed) {
      listener->restClientDidResendTwoFactorAuthCode(*this);
    } else {
      listener->twoFactorAuthCodeResendFailedWithError(*this, *request.error());
    }
  }
}

void HVRestClient::requestDidCreateAccount(HVRequest& request) {
  std::shared_ptr<HVRestClientDelegate> listener = delegate();
  std::optional<HVJsonObject> reply = request.error() ? std::nullopt : request.parseResponseAsDictionary();
  std::optional<kui::Error> failure = reply ? missingCredentials(*reply) : request.error();
  if (!failure) {
    saveLoginInfo(*reply);
    if (listener) listener->restClientCreatedAccount(*this);
  } else if (listener) {
    listener->createAccountFailedWithError(*this, *failure);
  }
}

void HVRestClient::requestDidResetPassword(HVRequest& request) {
  if (std::shared_ptr<HVRestClientDelegate> listener = delegate()) {
    if (request.error()) {
      listener->resetPasswordFailedWithError(*this, *request.error());
    } else {
      listener->restClientResetPassword(*this);
    }
  }
}

void HVRestClient::requestDidLoadRequestToken(HVRequest& request) {
  std::shared_ptr<HVRestClientDelegate> listener = delegate();
  std::variant<Fields, kui::Error> reply =
      tokenReply(request, {"oauth_token", "oauth_token_secret"}, "loadRequestToken");
  if (Fields* fields = std::get_if<Fields>(&reply)) {
    credentialStore_->setRequestToken((*fields)["oauth_token"]);
    credentialStore_->setRequestTokenSecret((*fields)["oauth_token_secret"]);
    auto account = request.userInfo().find("email");
    if (listener) {
      listener->didLoadRequestToken(*this, (*fields)["oauth_token"],
                                    account == request.userInfo().end() ? "" : account->second);
    }
  } else if (listener) {
    listener->loadRequestTokenFailedWithError(*this, std::get<kui::Error>(reply));
  }
}

void HVRestClient::requestDidLoadAccessToken(HVRequest& request) {
  std::shared_ptr<HVRestClientDelegate> listener = delegate();
  std::variant<Fields, kui::Error> reply =
      tokenReply(request, {"oauth_token", "oauth_token_secret", "uid"}, "loadAccessToken");
  if (Fields* fields = std::get_if<Fields>(&reply)) {
    clearRequestToken();
    saveAccessToken((*fields)["oauth_token"], (*fields)["oauth_token_secret"], (*fields)["uid"]);
    if (listener) listener->didLoadAccessToken(*this, (*fields)["oauth_token"]);
  } else {
    // A refused request token cannot be used again: the flow starts over with a new one.
    if (request.statusCode() == 401 || request.statusCode() == 403) clearRequestToken();
    if (listener) listener->loadAccessTokenFailedWithError(*this, std::get<kui::Error>(reply));
  }
}

}  // namespace harnvik
