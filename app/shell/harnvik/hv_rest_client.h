// The maker-account SDK's REST client, working for one user of a session (or for none, before
// sign-in), with the application's own calls: sign-in by address and password (optionally asking
// for a personal or a work account), two-factor verification and re-sending, account creation,
// password reset, the OAuth 1 request-token / authorisation-URL / access-token steps, and account
// information.
//
// Every call builds one request, adds it to `requests` and sends it; its completion, on the main
// queue, parses the reply, stores received credentials in the session (the client then works for
// the received user id) and tells the delegate, then removes the request as its last step. A
// sign-in, verification or account-creation reply without a token, secret or user id is a
// failure (HVErrorDomain 1004), as a token reply missing a field is.
//
// Calls made before the user has a token go out as an unsigned POST: signed with the consumer
// secret alone, the store's token pairs (access and request) cleared while the request is signed
// and put back after. They carry the base headers (user agent, the application's name without spaces and its
// version) and time out after 20 seconds.
//
// Ownership: the client owns its requests; dropping it cancels them and nobody is told. A delegate
// may drop the client from inside a callback: nothing of the client is touched after the callback
// returns. The delegate is held weakly. Threads: the main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/harnvik/hv_request.h"
#include "app/shell/harnvik/hv_session.h"

namespace harnvik {

class HVRestClient;

struct HVAccountInfo {
  std::string userId;  // the uid as decimal text
  std::string displayName;
  std::string email;
};

// Every callback does nothing unless overridden; the first argument is always the client.
class HVRestClientDelegate {
 public:
  virtual ~HVRestClientDelegate() = default;

  virtual void restClientDidLogin(HVRestClient&) {}
  virtual void loginFailedWithError(HVRestClient&, const kui::Error&) {}
  // deliveryMode: 1 for a code from an authenticator app ("offline"), 0 for a text message.
  virtual void restClientDidReceiveTwoFactorAuthChallenge(HVRestClient&,
                                                          const std::string& /*checkpointToken*/,
                                                          const std::string& /*userFacingMessage*/,
                                                          int /*deliveryMode*/) {}
  virtual void twoFactorAuthVerifyFailedWithError(HVRestClient&, const kui::Error&) {}
  virtual void restClientDidResendTwoFactorAuthCode(HVRestClient&) {}
  virtual void twoFactorAuthCodeResendFailedWithError(HVRestClient&, const kui::Error&) {}
  virtual void restClientCreatedAccount(HVRestClient&) {}
  virtual void createAccountFailedWithError(HVRestClient&, const kui::Error&) {}
  virtual void restClientResetPassword(HVRestClient&) {}
  virtual void resetPasswordFailedWithError(HVRestClient&, const kui::Error&) {}
  virtual void loadedAccountInfo(HVRestClient&, const HVAccountInfo&) {}
  virtual void loadAccountInfoFailedWithError(HVRestClient&, const kui::Error&) {}
  virtual void didLoadRequestToken(HVRestClient&, const std::string& /*token*/,
                                   const std::string& /*account*/) {}
  virtual void loadRequestTokenFailedWithError(HVRestClient&, const kui::Error&) {}
  virtual void didLoadAccessToken(HVRestClient&, const std::string& /*token*/) {}
  virtual void loadAccessTokenFailedWithError(HVRestClient&, const kui::Error&) {}
};

class HVRestClient {
 public:
  // Works for `userId` when the session holds it, else with a store of the consumer alone.
  HVRestClient(std::shared_ptr<HVSession> session, std::string userId = "");
  HVRestClient(const HVRestClient&) = delete;
  HVRestClient& operator=(const HVRestClient&) = delete;

  void setDelegate(std::weak_ptr<HVRestClientDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::vector<std::shared_ptr<HVRequest>>& requests() const { return requests_; }
  const std::string& root() const { return root_; }
  const std::shared_ptr<HVSession>& session() const { return session_; }
  const std::string& userId() const { return userId_; }
  const std::shared_ptr<HVCredentialStore>& credentialStore() const { return credentialStore_; }

  // The user agent, the locale sent with the calls, the application's name without spaces and its
  // version (the main bundle's short version).
  static std::string userAgent();
  static std::string bestLanguage();
  static std::string appName();
  static std::string appVersion();
  static void hv_addBaseHeadersToRequest(HVURLRequest& request);

  // Signed with the store's token: "https://host/version/path", GET unless a method is given.
  HVURLRequest requestWithHost(const std::string& host, const std::string& path,
                               const HVParameters& parameters);
  HVURLRequest requestWithHostPathParametersMethod(const std::string& host, const std::string& path,
                                                   const HVParameters& parameters, const std::string& method);

  void loadAccountInfo();

  // --- Sign-in and the account calls. ---
  void loginWithEmail(const std::string& email, const std::string& password);
  // role 1 asks for a personal account, 2 for a work one; any other role asks for neither.
  void loginWithEmailPasswordRequireRole(const std::string& email, const std::string& password, int role);
  void verifyTwoFactorWithCheckpointToken(const std::string& checkpointToken, const std::string& factorCode);
  void resendTwoFactorCodeWithCheckpointToken(const std::string& checkpointToken);
  void createAccount(const std::string& email, const std::string& password, const std::string& firstName,
                     const std::string& lastName, bool devMode = false);
  void resetPassword(const std::string& email);
  void loadBrindletAccountInfo();
  void loadRequestTokenForAccount(const std::string& account, const std::string& callbackURL);
  void loadAccessToken(const std::string& verifier);

  static bool isRoleMismatchError(const kui::Error& error);
  bool requestTokenLoaded() const;
  void clearRequestToken();
  // The authorisation page for the request token; none, with an ERROR line, without one.
  std::optional<std::string> authorizationURL() const;

  HVParameters hv_loginBaseParametersWithEmail(const std::string& email, const std::string& password) const;
  void postToAPIPathWithoutTokenAndSecret(const std::string& path, const HVParameters& parameters,
                                          void (HVRestClient::*selector)(HVRequest&));
  void saveLoginInfo(const HVJsonObject& reply);
  void saveAccessToken(const std::string& token, const std::string& secret, const std::string& userId);

 private:
  // Sends `request` with `selector` as its completion and keeps it in `requests` until `selector`
  // has returned; the request. A completion tells the delegate as its last step.
  HVRequest& send(HVURLRequest request, void (HVRestClient::*selector)(HVRequest&));
  void removeRequest(const HVRequest& request);
  // The delegate, when it is still there.
  std::shared_ptr<HVRestClientDelegate> delegate() const { return delegate_.lock(); }

  void requestDidLoadAccountInfo(HVRequest& request);
  void requestDidLogin(HVRequest& request);
  void requestDidVerifyTwoFactor(HVRequest& request);
  void requestDidResendTwoFactorCode(HVRequest& request);
  void requestDidCreateAccount(HVRequest& request);
  void requestDidResetPassword(HVRequest& request);
  void requestDidLoadRequestToken(HVRequest& request);
  void requestDidLoadAccessToken(HVRequest& request);

  std::shared_ptr<HVSession> session_;
  std::string root_;
  std::string userId_;
  std::shared_ptr<HVCredentialStore> credentialStore_;
  std::weak_ptr<HVRestClientDelegate> delegate_;
  std::vector<std::shared_ptr<HVRequest>> requests_;
  // Expires with the client: a completion whose delegate dropped the client stops there.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace harnvik
