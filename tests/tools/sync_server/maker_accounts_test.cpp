// The maker accounts' records on their own: what cannot be stored is refused whole.
#include "tools/sync_server/maker_accounts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace sync_server {
namespace {

TEST(MakerAccountsTest, TextThatIsNotUtf8StoresNoAccount) {
  kestrun_test::TempDir dir;
  SyncStore store(dir.file("sync.sqlite"));
  EXPECT_THROW(add_maker_account(store, "bad\xff@example.com", "long-enough-1", "Bad"), std::runtime_error);
  EXPECT_THROW(add_maker_account(store, "named@example.com", "long-enough-1", "\xc3"), std::runtime_error);
  EXPECT_FALSE(maker_account_by_email(store, "named@example.com"));

  const int64_t uid = add_maker_account(store, "named@example.com", "long-enough-1", "Named");
  EXPECT_EQ(maker_account_by_uid(store, uid)->display_name, "Named");
  EXPECT_TRUE(check_maker_password(store, "named@example.com", "long-enough-1"));
}

}  // namespace
}  // namespace sync_server
