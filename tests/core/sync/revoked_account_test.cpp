// A mailbox whose grant the server takes back (the control's "revoke") while the device syncs it,
// against the local sync server. Revoked while connected, the server pushes the user's state with
// the account unauthorised and closes the connection: the user manager records that in the
// account's association, and the snapshot of the reconnection, refused, invalidates the account.
// Revoked while offline, the device learns it from that refused snapshot alone. Either way the
// account stays on the device, not authenticated, across a restart, and the notification the
// application alerts on carries its address. That the push is sent before the connection closes
// is the server's to keep, and its control test checks it; here a close that raced ahead of the
// push would be seen only now and then.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/notification_names.h"
#include "server_account_fixture.h"

namespace kestrun_test {
namespace revoked_account_test {

using libkestrun::kAccountInvalidated;
using libkestrun::kSyncInitialSyncCompleted;

constexpr char kAddress[] = "maya.lind@example.com";

class RevokedAccountTest : public ServerAccountTest {
 protected:
  // The device holds the sample account and has synced it once; the server's user state reaches
  // the user manager as the controller hands it on.
  void synced_with_account() {
    start_server();
    make_client();
    register_with_account();
    run_on(thread_, [&] {
      client_->user_client().listen<libkestrun::internal::user_state>(
          [this](jsonette::Json state) { users_->updateFromStateDoc(state); });
    });
    connect();
    ASSERT_TRUE(wait_posted(kSyncInitialSyncCompleted));
  }

  void revoke() { ASSERT_TRUE(server_->revoke_account(kSampleAccount)); }

  // The account as the next run of the application finds it.
  std::shared_ptr<KSEmailAccount> reloaded_account() {
    return run_on(thread_, [&] {
      libkestrun::AccountManagerImpl restarted(center_, store_);
      restarted.load();
      EXPECT_FALSE(restarted.isAccountAuthenticated(kSampleAccount));
      return restarted.emailAccountWithID(kSampleAccount);
    });
  }

  void expect_invalidated() {
    ASSERT_TRUE(wait_posted(kAccountInvalidated));
    EXPECT_EQ(payload_of(kAccountInvalidated), Json(kAddress));
    EXPECT_FALSE(run_on(thread_, [&] { return account_manager_->isAccountAuthenticated(kSampleAccount); }));
    const std::shared_ptr<KSEmailAccount> account = reloaded_account();
    ASSERT_TRUE(account) << "the revoked account was dropped";
    EXPECT_FALSE(account->authenticated);
    EXPECT_EQ(account->emailAddress, kAddress);
  }
};

TEST_F(RevokedAccountTest, RevokedWhileConnectedIsRecordedFromThePushAndInvalidatedOnReconnect) {
  ASSERT_NO_FATAL_FAILURE(synced_with_account());
  ASSERT_NO_FATAL_FAILURE(revoke());
  ASSERT_NO_FATAL_FAILURE(expect_invalidated());

  const std::shared_ptr<KSUserEmailAccountAssoc> association =
      run_on(thread_, [&] { return users_->associatedEmailAccountForAccountID(kSampleAccount); });
  ASSERT_TRUE(association) << "the pushed state did not reach the user manager";
  EXPECT_FALSE(association->authorized);
  EXPECT_FALSE(association->associated);
  EXPECT_EQ(association->emailAddress, kAddress);
  EXPECT_TRUE(run_on(thread_, [&] { return users_->associatedAccountIds()->empty(); }));
}

TEST_F(RevokedAccountTest, RevokedWhileOfflineIsInvalidatedByTheSnapshotOfTheNextConnection) {
  ASSERT_NO_FATAL_FAILURE(synced_with_account());
  ASSERT_NO_FATAL_FAILURE(disconnect());
  clear_posted();
  ASSERT_NO_FATAL_FAILURE(revoke());
  connect();
  ASSERT_NO_FATAL_FAILURE(expect_invalidated());
}

}  // namespace revoked_account_test
}  // namespace kestrun_test
