// The maker-account SDK's session: the application's consumer key and secret, the access root, and
// the users linked on this device, each with its credential store, in the order they were linked.
// One session is the process's shared one (setSharedSession).
//
// Threads: main thread only; the shared-session slot may be read from any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/harnvik/hv_oauth.h"

namespace harnvik {

class HVSession {
 public:
  HVSession(std::string appKey, std::string appSecret, std::string root)
      : appKey_(std::move(appKey)), appSecret_(std::move(appSecret)), root_(std::move(root)) {}

  // Null until one is set.
  static std::shared_ptr<HVSession> sharedSession();
  static void setSharedSession(std::shared_ptr<HVSession> session);

  const std::string& appKey() const { return appKey_; }
  const std::string& appSecret() const { return appSecret_; }
  const std::string& root() const { return root_; }

  // The linked users' ids, the first linked first.
  std::vector<std::string> userIds() const;
  bool isLinked() const { return !users_.empty(); }

  // The user's store (shared with the clients working for the user); null for an unknown user.
  std::shared_ptr<HVCredentialStore> credentialStoreForUserId(const std::string& userId) const;
  // A store of the consumer alone, for a client that has no user yet.
  std::shared_ptr<HVCredentialStore> newConsumerStore() const;

  // Links the user, or gives a linked one the new pair.
  void setAccessToken(const std::string& token, const std::string& secret, const std::string& userId);
  void unlinkUserId(const std::string& userId);
  void unlinkAll();

 private:
  std::string appKey_;
  std::string appSecret_;
  std::string root_;
  std::vector<std::pair<std::string, std::shared_ptr<HVCredentialStore>>> users_;
};

// Posted on the default notification centre, without object or user information, when the
// session's users may have changed.
inline constexpr char HVAuthHelperOSXStateChangedNotification[] = "HVAuthHelperOSXStateChangedNotification";

}  // namespace harnvik
