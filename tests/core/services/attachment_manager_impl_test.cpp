// The attachment files under a real data directory, with a real account manager deciding which
// folders are primary accounts.
#include "core/services/attachment_manager_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brelt/uv_thread.h"
#include "core/accounts/account_manager_impl.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/posix_file_utility.h"
#include "support/damaged_files.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace libkestrun {
namespace {

namespace fs = std::filesystem;
using jsonette::Json;

using kestrun_test::read_file;

// Creates missing parent folders, then replaces any earlier content. The stream is a temporary, so
// the file is flushed and closed before the function returns and can be moved or read at once.
// Binary mode keeps the bytes as given.
void write(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Every regular file under `root` with its content, paths relative to `root`.
std::vector<std::string> tree(const std::string& root) {
  // An entry looks like "Attachments/A/E/T/real.pdf=real", so a moved, added, removed or altered
  // file changes the list. Directories are left out, which means that an empty folder goes
  // unnoticed.
  std::vector<std::string> files;
  // Throws when `root` does not exist, so callers also rely on the folder being there.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files.push_back(fs::relative(entry.path(), root).string() + "=" + read_file(entry.path()));
  }
  // Directory iteration has no fixed order, and two snapshots can only be compared once sorted.
  std::sort(files.begin(), files.end());
  return files;
}

class AttachmentManagerTest : public ::testing::Test {
 protected:
  // The members, the manager included, are already constructed when this body runs, so nothing in
  // the manager's constructor can rely on loaded accounts. A and B leave out "isPrimary" and still
  // count as primary.
  AttachmentManagerTest() {
    // Primary accounts A and B; C is an alias of A.
    JsonKvStore(store).set_json(AccountManagerImpl::kAccountsKey,
                                Json::array{Json::object{{"accountID", "A"}, {"emailAddress", "a@x"}},
                                            Json::object{{"accountID", "B"}, {"emailAddress", "b@x"}},
                                            Json::object{{"accountID", "C"},
                                                         {"emailAddress", "c@x"},
                                                         {"isPrimary", false},
                                                         {"parentAccountID", "A"}}});
    // Has to follow the write above, since the accounts are read from the store here.
    accounts->load();
    files.initialize();
  }

  // Spelled out by hand so that expected paths do not come from the manager under test.
  std::string root() const { return dir.file("data/Attachments"); }
  // A finished download waiting in the downloads folder.
  std::string download(const std::string& name, const std::string& content) {
    // Lies beside the data directory, not inside it, so a waiting download never appears in a
    // snapshot of `data`.
    const std::string path = dir.file("downloads/" + name);
    write(path, content);
    return path;
  }

  // Order matters, because members are destroyed in reverse. The manager keeps raw pointers to the
  // accounts and the file manager and so comes last, the center needs the thread before it, and
  // the temporary directory outlives everything that uses its files.
  kestrun_test::TempDir dir;
  brelt::UvThread thread{true};
  std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>(thread);
  std::shared_ptr<KvStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<AccountManagerImpl> accounts = std::make_shared<AccountManagerImpl>(center, store);
  std::shared_ptr<FileUtility> utility = std::make_shared<posix::PosixFileUtility>();
  FileManager files{dir.file("data"), dir.file("resources"), utility};
  AttachmentManagerImpl manager{utility, accounts.get(), &files};
};

TEST_F(AttachmentManagerTest, AddedFileIsMovedIntoItsFolderAndIndexed) {
  EXPECT_EQ(manager.attachmentsDirectory(), root());
  EXPECT_EQ(manager.iconsDirectory(), root() + "/Icons");
  const std::string source = download("tmp-1", "pdf bytes");

  ASSERT_TRUE(manager.addAttachment(source, "A", "E", "T", "report.pdf"));
  EXPECT_FALSE(fs::exists(source));
  // The layout on disk is account, email, attachment id, then the file name, and the look-up finds
  // the file name from the three ids.
  EXPECT_EQ(manager.pathForAttachment("A", "E", "T"), root() + "/A/E/T/report.pdf");
  EXPECT_EQ(read_file(root() + "/A/E/T/report.pdf"), "pdf bytes");
  // Entries are relative to the email's folder, so they keep the attachment id in front of the
  // name.
  EXPECT_EQ(*manager.attachmentsForEmail("A", "E"), std::vector<std::string>{"T/report.pdf"});
  EXPECT_TRUE(manager.emailHasAttachments("A", "E"));
  EXPECT_TRUE(manager.attachmentExists("A", "E", "T", "report.pdf", false));

  EXPECT_EQ(manager.pathForAttachment("A", "E", "other"), "");
  EXPECT_EQ(manager.pathForAttachment("B", "E", "T"), "");
  // An email with no attachments gives an empty list and not a null pointer, which the dereference
  // depends on.
  EXPECT_TRUE(manager.attachmentsForEmail("A", "none")->empty());

  ASSERT_TRUE(manager.addAttachment(download("tmp-2", "png"), "A", "E", "P", "scan.PNG"));
  ASSERT_TRUE(manager.addAttachment(download("tmp-3", "txt"), "A", "E", "N", "notes.txt"));
  // The extension decides, whatever its case: the content is just the text "png", and the PDF and
  // the text file of the same email are left out.
  EXPECT_EQ(*manager.imageAttachmentsForEmail("A", "E"), std::vector<std::string>{"P/scan.PNG"});
}

TEST_F(AttachmentManagerTest, MissingSourceIsNotIndexed) {
  // The index may only gain an entry once the file has really been moved; otherwise look-ups would
  // return a path with nothing behind it.
  EXPECT_FALSE(manager.addAttachment(dir.file("downloads/never-written"), "A", "E", "T", "a.pdf"));
  EXPECT_EQ(manager.pathForAttachment("A", "E", "T"), "");
  EXPECT_FALSE(manager.emailHasAttachments("A", "E"));
}

TEST_F(AttachmentManagerTest, MoveAcrossFileSystemsCopiesAndRemoves) {
  const std::string other = dir.file("other-disk");
  fs::create_directories(other);
  kestrun_test::ScratchMount mount = kestrun_test::ScratchMount::tmpfs(other, 1 << 20);
  // Mounting can need rights the test run does not have, so the test is skipped then and does not
  // fail.
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a second file system here";
  const std::string source = other + "/tmp-1";
  // Written after the mount, because a file created before it would be hidden underneath and lie
  // on the first file system. A rename cannot cross file systems, so the manager has to copy the
  // content and then delete the source.
  write(source, "from another disk");

  ASSERT_TRUE(manager.addAttachment(source, "A", "E", "T", "far.bin"));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(manager.pathForAttachment("A", "E", "T")), "from another disk");
}

TEST_F(AttachmentManagerTest, RebuildReadsOnlyPrimaryAccountFolders) {
  // These files go straight to disk, past the manager, so its index learns of them only through
  // the rebuild.
  write(root() + "/A/E1/T1/one.pdf", "1");
  write(root() + "/A/E1/T2/two.jpg", "2");
  write(root() + "/A/E2/T3/three.txt", "3");
  fs::create_directories(root() + "/A/E3/empty-attachment");  // no file: not indexed
  write(root() + "/B/E4/T4/four.gif", "4");
  write(root() + "/C/E5/T5/alias.pdf", "5");     // an alias, not a primary account
  write(root() + "/Gone/E6/T6/old.pdf", "6");    // a former account
  write(root() + "/Icons/E7/T7/icon.png", "7");  // the icons folder

  manager.rebuildIndex();  // as after a restart

  EXPECT_EQ(manager.pathForAttachment("A", "E1", "T1"), root() + "/A/E1/T1/one.pdf");
  // Sorted on a copy because the order in which a scan finds the attachments is not part of what
  // is promised.
  auto e1 = *manager.attachmentsForEmail("A", "E1");
  std::sort(e1.begin(), e1.end());
  EXPECT_EQ(e1, (std::vector<std::string>{"T1/one.pdf", "T2/two.jpg"}));
  EXPECT_TRUE(manager.emailHasAttachments("A", "E2"));
  EXPECT_FALSE(manager.emailHasAttachments("A", "E3"));
  EXPECT_EQ(manager.pathForAttachment("B", "E4", "T4"), root() + "/B/E4/T4/four.gif");
  // Files exist on disk for the next three, so the empty answers show that the scan chose folders
  // by primary account and not by what it found.
  EXPECT_FALSE(manager.emailHasAttachments("C", "E5"));
  EXPECT_FALSE(manager.emailHasAttachments("Gone", "E6"));
  EXPECT_FALSE(manager.emailHasAttachments("Icons", "E7"));
  EXPECT_TRUE(fs::exists(root() + "/Gone/E6/T6/old.pdf"));  // left on disk
}

TEST_F(AttachmentManagerTest, LegacyFolderIsMigratedOnlyWhenAsked) {
  // In the legacy layout the folder carries the file's base name, "report", where the attachment
  // id "T" stands now.
  write(root() + "/A/E/report/report.pdf", "legacy");
  manager.rebuildIndex();  // indexes "report" -> report.pdf

  // With the last argument false this is a pure look-up: it reports a miss and leaves the legacy
  // file in place.
  EXPECT_FALSE(manager.attachmentExists("A", "E", "T", "report.pdf", false));
  EXPECT_TRUE(fs::exists(root() + "/A/E/report/report.pdf"));

  // With true, the miss on "T" leads to the legacy folder. Its file is moved under the id and the
  // index entry goes from "report" to "T", so the old key finds nothing afterwards.
  EXPECT_TRUE(manager.attachmentExists("A", "E", "T", "report.pdf", true));
  EXPECT_FALSE(fs::exists(root() + "/A/E/report/report.pdf"));
  EXPECT_EQ(manager.pathForAttachment("A", "E", "T"), root() + "/A/E/T/report.pdf");
  EXPECT_EQ(read_file(root() + "/A/E/T/report.pdf"), "legacy");
  EXPECT_EQ(manager.pathForAttachment("A", "E", "report"), "");
  EXPECT_TRUE(manager.attachmentExists("A", "E", "T", "report.pdf", false));
}

TEST_F(AttachmentManagerTest, HostileNamesLeaveEverythingOutsideTheTreeUnchanged) {
  // Files the hostile names point at: beside the tree, in the data directory, and a victim file.
  write(dir.file("data/kestrun.db"), "database");
  write(dir.file("victim"), "keep me");
  write(root() + "/A/E/T/real.pdf", "real");
  manager.rebuildIndex();
  // Taken over the whole data directory, so a change beside the attachments folder, such as to the
  // database file, shows up as well.
  const std::vector<std::string> outside_before = tree(dir.file("data"));

  // The file name is a std::string because the last row holds a zero byte in the middle. Its
  // length of 6 is passed explicitly, as a plain C string would end after "f".
  const struct {
    const char* account;
    const char* email;
    const char* attachment;
    std::string file;
  } names[] = {
      {"", "E", "T", "f"},
      {"..", "E", "T", "f"},
      {".", "E", "T", "f"},
      {"A", "..", "T", "f"},
      {"A", "E", "..", "f"},
      {"A", "E", "T", ".."},
      {"A", "E", "T", "."},
      {"A", "E", "T", ""},
      {"A", "E", "T", "../../../../victim"},
      {"A/../..", "E", "T", "f"},
      {"A", "E/..", "T", "f"},
      {"A", "E", "T/../..", "f"},
      {"A", "E", "T", std::string("f\0../x", 6)},
  };
  for (const auto& n : names) {
    const std::string label = std::string(n.account) + "|" + n.email + "|" + n.attachment + "|" + n.file;
    // Written anew for each row, so every refusal is tested with a source that could have been
    // moved.
    const std::string source = download("hostile", "payload");
    EXPECT_FALSE(manager.addAttachment(source, n.account, n.email, n.attachment, n.file)) << label;
    EXPECT_TRUE(fs::exists(source)) << label;  // nothing moved
    // The removals and look-ups are given the hostile ids only (real ones would rightly find or
    // remove A/E).
    const bool account_safe = AttachmentManagerImpl::isSafeName(n.account);
    // Rows where only the file name is bad are passed over, since A/E/T exists and may be found.
    // The look-up is made with migration on, the form that is able to move files.
    if (!account_safe || !AttachmentManagerImpl::isSafeName(n.email) ||
        !AttachmentManagerImpl::isSafeName(n.attachment)) {
      EXPECT_FALSE(manager.attachmentExists(n.account, n.email, n.attachment, n.file, true)) << label;
    }
    // The attachment id plays no part in this removal. A row such as A, E, ".." would name the
    // real email and delete real.pdf, so one of the two ids used must be unsafe.
    if (!account_safe || !AttachmentManagerImpl::isSafeName(n.email))
      manager.removeAttachmentsForEmail(n.email, n.account);
    // Joined to the root, an empty account name would stand for the whole tree, so this removal
    // must do nothing for such a name.
    if (!account_safe) manager.removeAttachmentsForAccount(n.account);
  }
  EXPECT_EQ(tree(dir.file("data")), outside_before);
  EXPECT_EQ(read_file(dir.file("victim")), "keep me");
  // The index must have survived too, not just the files.
  EXPECT_EQ(manager.pathForAttachment("A", "E", "T"), root() + "/A/E/T/real.pdf");
}

TEST_F(AttachmentManagerTest, PurgingAnAccountKeepsTheOthers) {
  ASSERT_TRUE(manager.addAttachment(download("a", "of A"), "A", "E1", "T1", "a.pdf"));
  ASSERT_TRUE(manager.addAttachment(download("b", "of B"), "B", "E2", "T2", "b.pdf"));

  manager.removeAttachmentsForAccount("A");
  EXPECT_FALSE(manager.emailHasAttachments("A", "E1"));
  EXPECT_FALSE(fs::exists(root() + "/A/E1/T1/a.pdf"));
  EXPECT_EQ(read_file(manager.pathForAttachment("B", "E2", "T2")), "of B");

  // This call takes the email first and the account second, the reverse of the other methods used
  // here.
  manager.removeAttachmentsForEmail("E2", "B");
  EXPECT_FALSE(manager.emailHasAttachments("B", "E2"));
  EXPECT_FALSE(fs::exists(root() + "/B/E2/T2/b.pdf"));

  // Both accounts are empty by now, so a new file is needed to give clear() something to remove.
  ASSERT_TRUE(manager.addAttachment(download("c", "again"), "B", "E3", "T3", "c.pdf"));
  manager.clear();
  EXPECT_FALSE(manager.emailHasAttachments("B", "E3"));
  // Only files are counted, so emptied folders may stay. The root itself must still exist, or the
  // listing would throw.
  EXPECT_TRUE(tree(root()).empty());
}

}  // namespace
}  // namespace libkestrun
