// The signed-in user: restored at start without telling anyone, signing out, and following the
// session's first user, with and without a delegate.
#include "app/shell/harnvik/ks_user.h"

#include <filesystem>
#include <fstream>

#include "app/bridge/event_sink.h"
#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/harnvik/hv_environment.h"
#include "app/shell/harnvik/hv_log.h"
#include "harnvik_fixture.h"
#include "ui/kit/notification_center.h"

namespace harnvik_test {
namespace {

using kestrun::KSUser;

// Drives KSUser through its static calls, with saved credentials, a shared HVSession, a recording
// delegate and a recording event sink around it. A test typically saves credentials or gives the
// session a token, lets KSUser catch up through initialize(), userLinked() or the state
// notification, then compares the current user and the recorded strings, whose order counts. The
// user, session, delegate, sink and environment are reached through statics, so the fixture sets
// or clears them around each test. The shared session is used only after initialize(), since the
// fixture leaves none behind.
struct RecordingUserDelegate : kestrun::KSUserDelegate {
  void userDidLink(const std::shared_ptr<KSUser>& user) override {
    heard.push_back("link " + user->userId());
  }
  void userDidUnlink(const std::shared_ptr<KSUser>& user) override {
    heard.push_back("unlink " + user->userId());
  }
  std::vector<std::string> heard;
};

class KSUserTest : public CachesTest {
 protected:
  KSUserTest() {
    // Must be set before initialize(): the restored session's appKey is the "testkey" given here.
    harnvik::HVEnvironment::setCurrent(std::make_shared<const harnvik::HVEnvironment>(
        harnvik::HVEnvironment{"127.0.0.1:1", "127.0.0.1:1", "1", "testkey", "testsecret", "Kestrun Mail"}));
    kestrun::BridgeEventSink::setShared(events_);
  }
  // These statics outlive the fixture, so a delegate or session left set would leak into the next
  // test.
  ~KSUserTest() override {
    KSUser::setDelegate({});
    kestrun::BridgeEventSink::setShared(nullptr);
    harnvik::HVSession::setSharedSession(nullptr);
    harnvik::HVEnvironment::setCurrent(nullptr);
  }

  // Tests check the outcome straight after this call, so they rely on the post reaching KSUser
  // before it returns.
  static void postStateChanged() {
    kui::NotificationCenter::defaultCenter().post(harnvik::HVAuthHelperOSXStateChangedNotification);
  }

  std::shared_ptr<RecordingUserDelegate> delegate_ = std::make_shared<RecordingUserDelegate>();
  std::shared_ptr<kestrun_test::RecordingEventSink> events_ =
      std::make_shared<kestrun_test::RecordingEventSink>();
};

TEST_F(KSUserTest, SavedUserIsRestoredAtStartAndNobodyIsTold) {
  ASSERT_TRUE(kestrun::HarnvikCredentialStore::saveCredentials({"1001", "tok", "sec", "Maya Lind"}));
  KSUser::initialize();
  std::shared_ptr<KSUser> user = KSUser::currentUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->userId(), "1001");
  EXPECT_EQ(user->token(), "tok");
  EXPECT_EQ(user->tokenSecret(), "sec");
  EXPECT_EQ(user->userName(), "Maya Lind");
  std::shared_ptr<harnvik::HVSession> session = harnvik::HVSession::sharedSession();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->isLinked());
  EXPECT_EQ(session->appKey(), "testkey");
  EXPECT_EQ(session->root(), harnvik::kHVRootHarnvik);

  KSUser::setDelegate(delegate_);
  KSUser::userLinked();  // the same user: nothing to tell
  postStateChanged();
  EXPECT_TRUE(delegate_->heard.empty());
  // Compares pointers: the same object must survive both calls, not an equal copy.
  EXPECT_EQ(KSUser::currentUser(), user);
}

TEST_F(KSUserTest, IncompleteOrMissingSavedCredentialsRestoreNobody) {
  KSUser::initialize();
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());

  // Nothing was saved in this test, so the directory may not exist yet and the stream would fail
  // silently without it.
  std::filesystem::create_directories(caches());
  std::ofstream(caches() + "/keys") << "not encrypted at all";
  KSUser::initialize();
  EXPECT_FALSE(KSUser::currentUser());
}

TEST_F(KSUserTest, UnlinkLeavesNoUserAndNoFileAndLogsALocalSignOut) {
  ASSERT_TRUE(kestrun::HarnvikCredentialStore::saveCredentials({"1001", "tok", "sec", "Maya Lind"}));
  KSUser::initialize();
  KSUser::setDelegate(delegate_);
  KSUser::currentUser()->unlink();
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_FALSE(std::filesystem::exists(caches() + "/keys"));
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());
  // The delegate gets the former user, whose id is still readable although currentUser() is
  // already empty afterwards.
  EXPECT_EQ(delegate_->heard, std::vector<std::string>{"unlink 1001"});
  EXPECT_EQ(events_->events(), std::vector<std::string>{"unlinked harnvik local"});
}

TEST_F(KSUserTest, FollowsTheSessionsFirstUser) {
  for (bool withDelegate : {true, false}) {
    SCOPED_TRACE(withDelegate ? "with a delegate" : "without a delegate");
    delegate_->heard.clear();
    // On the second pass the user from the first is still current; with no delegate set, replacing
    // it in initialize() cannot add to heard.
    KSUser::setDelegate({});
    KSUser::initialize();
    if (withDelegate) KSUser::setDelegate(delegate_);
    std::shared_ptr<harnvik::HVSession> session = harnvik::HVSession::sharedSession();

    session->setAccessToken("tok-a", "sec-a", "1001");
    postStateChanged();
    ASSERT_TRUE(KSUser::currentUser());
    EXPECT_EQ(KSUser::currentUser()->userId(), "1001");
    EXPECT_EQ(KSUser::currentUser()->token(), "tok-a");

    // Clears 1001 so that 1002 becomes the session's first user; merely adding 1002 could leave
    // 1001 in front.
    session->unlinkAll();
    session->setAccessToken("tok-b", "sec-b", "1002");
    KSUser::userLinked();
    if (withDelegate) {
      EXPECT_EQ(delegate_->heard, (std::vector<std::string>{"link 1001", "unlink 1001", "link 1002"}));
      EXPECT_EQ(KSUser::currentUser()->userId(), "1002");
    } else {
      // Without a delegate the former user is kept: nobody could be told it went.
      EXPECT_TRUE(delegate_->heard.empty());
      EXPECT_EQ(KSUser::currentUser()->userId(), "1001");
    }
  }
  // Following the session sends no events in either pass, unlike unlink(), which logs a local
  // sign-out.
  EXPECT_TRUE(events_->events().empty());
}

TEST_F(KSUserTest, AUserNeedsASessionWithUsers) {
  harnvik::HVSession empty("k", "s", harnvik::kHVRootHarnvik);
  try {
    KSUser user(empty);
    FAIL() << "no exception";
  } catch (const harnvik::HVAssertException& exception) {
    // The whole text is compared, including the 109, so a change to the assertion's wording or
    // number must be repeated here.
    EXPECT_STREQ(exception.what(), "HVAssert (KSUser:109): !(userId) No users in HVSession!");
  }
}

TEST_F(KSUserTest, SavingTheCurrentUserKeepsItForTheNextStart) {
  KSUser::initialize();
  harnvik::HVSession::sharedSession()->setAccessToken("tok", "sec", "1003");
  KSUser::userLinked();
  // The access token call carries no name, so the name checked at the end has to come through
  // saveUser().
  KSUser::currentUser()->setUserName("Aiko Tan");
  ASSERT_TRUE(kestrun::HarnvikCredentialStore::saveUser(*KSUser::currentUser()));
  KSUser::initialize();
  ASSERT_TRUE(KSUser::currentUser());
  EXPECT_EQ(KSUser::currentUser()->userId(), "1003");
  EXPECT_EQ(KSUser::currentUser()->userName(), "Aiko Tan");
}

}  // namespace
}  // namespace harnvik_test
