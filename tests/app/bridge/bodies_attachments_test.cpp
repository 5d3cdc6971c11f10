// Full bodies, attachments, files to send and the empty-inbox picture through the bridge, against
// the real core and the local sync server's HTTPS side.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "core/services/zero_inbox_request.h"
#include "sample_account_fixture.h"
#include "ui/kit/bundle.h"

namespace kestrun_test {
namespace {

namespace fs = std::filesystem;
using kestrun::Api;
using kestrun::AttachmentDescriptor;
using kestrun::AttachmentFileException;
using kestrun::AttachmentIconProvider;
using kestrun::LibKestrun;

// The length is given because the bytes hold zeros, and a constructor that takes only the pointer
// would stop at the first one. It must match the literal: 8 signature bytes, 4 length bytes and
// the 4 letters IHDR make 16.
const std::string kPNG("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
// Only the start of a data URL. Tests look for it at position 0 with rfind, so a PNG icon passes
// whatever its remaining bytes are.
const char kPNGDataURL[] = "data:image/png;base64,iVBORw0KGgo";

// What the download blocks received, in order, each as "<kind>:<text>"; notes a block that ran off
// the thread that made the recorder (the test's main thread).
class DownloadRecorder {
 public:
  // The block shares the record: a late call must not reach a recorder that is gone.
  kestrun::HttpTaskBlock block(const std::string& kind) {
    // A local copy is captured because naming state_ inside the lambda would capture this, and the
    // block would then depend on the recorder being alive.
    std::shared_ptr<State> state = state_;
    return [state, kind](const std::string& text) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->seen.push_back(kind + ":" + text);
      if (std::this_thread::get_id() != state->owner) state->offThread = true;
    };
  }
  // Returns a copy made under the lock, so callers can walk it while blocks on other threads go on
  // appending.
  std::vector<std::string> seen() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
  }
  // The outcome: the first block seen other than progress, or "".
  std::string outcome() const {
    // Goes through seen() and takes no lock itself, since the mutex is not recursive. With
    // "progress:10" and then "success:x" recorded, the result is "success:x".
    for (const std::string& text : seen())
      if (text.rfind("progress:", 0) != 0) return text;
    // An empty result can only mean that no outcome has come yet, because each recorded entry
    // holds at least its kind and a colon.
    return "";
  }
  bool offThread() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->offThread;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    // Set when the recorder is constructed, so the recorder must be made on the thread where the
    // blocks are expected. It is const, so it needs no lock.
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<std::string> seen;  // guarded by mutex
    bool offThread = false;         // guarded by mutex
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A fixed table in place of real icons. PDF has its own key and icon; another type gets an empty
// key, which is not in the table, so a caller has to fall back to the generic entry.
class TableIcons : public AttachmentIconProvider {
 public:
  std::string iconKeyForMimeType(const std::string& mimeType) const override {
    return mimeType == "application/pdf" ? "pdfIconURL" : "";
  }
  std::optional<std::string> encodedIconForKey(const std::string& key) const override {
    static const std::map<std::string, std::string> icons = {{"pdfIconURL", "data:pdf"},
                                                             {kGenericIconKey, "data:generic"}};
    const auto found = icons.find(key);
    // An unknown key gives nullopt, not an empty string. The found value is wrapped explicitly so
    // that both branches of the conditional have a common type.
    return found == icons.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
};

class BodiesAttachmentsTest : public SampleAccountTest {
 protected:
  BodiesAttachmentsTest() {
    // The bundle as built, for the generic file icon.
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
  }
  // The provider is set through a static call and would outlive the test, so it is cleared here;
  // otherwise later tests in the same process would get the table's icons instead of the bundle's.
  ~BodiesAttachmentsTest() override { AttachmentIconProvider::setShared(nullptr); }

  // A file of the user's, outside the caches directory.
  std::string userFile(const std::string& name, const std::string& content) {
    const std::string path = dir_.file("user/" + name);
    // An ofstream does not create folders, so the parent is made first. Repeated calls within one
    // test are fine, as an existing folder is no error.
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the path is returned. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // What is left in the staging folder.
  size_t staged() const {
    const fs::path uploads = caches() + "/uploads";
    // Iterating a folder that does not exist would throw, so a missing one counts as 0. A result
    // of 0 therefore means either no staging folder or an empty one.
    if (!fs::exists(uploads)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(uploads), fs::directory_iterator()));
  }

  // The first inbox e-mail with an attachment: (e-mail id, attachment id, file name).
  static std::tuple<std::string, std::string, std::string> inboxAttachment() {
    for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(1000)) {
      for (const kestrun::Email& email : item.emails()) {
        const std::string html = email.emailConversation();
        size_t at = html.find("<kestrun-attach data-id=\"");
        if (at == std::string::npos) continue;
        // 25 is the length of the searched text from "<" to the opening quote, so at now points to
        // the first character of the id, which runs to the next quote.
        at += 25;
        const std::string id = html.substr(at, html.find('"', at) - at);
        // The search starts from the id, so data-name has to come after data-id in the tag. Adding
        // 11, the length of data-name=", moves to the first character of the name.
        at = html.find("data-name=\"", at) + 11;
        return {email.emailID(), id, html.substr(at, html.find('"', at) - at)};
      }
    }
    // ASSERT macros need a void function, so the failure is only recorded here and the caller goes
    // on with three empty strings.
    ADD_FAILURE() << "no inbox e-mail with an attachment";
    return {};
  }

  // Runs the main queue until the recorder has an outcome; that outcome.
  std::string outcomeOf(const DownloadRecorder& recorder) {
    // The main queue has to be run here because the blocks are delivered on it; a plain wait would
    // leave them queued. If the wait gives up, the result is "" and the callers' prefix checks
    // fail as well.
    EXPECT_TRUE(drain_until([&] { return !recorder.outcome().empty(); }));
    // Covers progress blocks too, since each block of the recorder sets the same flag.
    EXPECT_FALSE(recorder.offThread());
    return recorder.outcome();
  }
};

TEST_F(BodiesAttachmentsTest, CopiedFileIsStagedDescribedAndUploaded) {
  const std::string account = add_sample_account();
  const std::string content = "%PDF-1.4 the report";
  const std::string path = userFile("my report #2.pdf", content);

  const AttachmentDescriptor d = LibKestrun::uploadFile(path, account, "OUT-1", true);
  // The copy gets a name with the space turned into an underscore, while "#" stays. Only the link
  // forms below escape it, as %23.
  EXPECT_EQ(d.displayFilename, "my_report_#2.pdf");
  EXPECT_EQ(d.attachmentID.size(), 36u);
  EXPECT_EQ(d.attachmentSrc, "kestrun://s3_download/" + account + "/OUT-1/" + d.attachmentID);
  const std::string stored = Api::pathForAttachmentForAccountWithID(account, "OUT-1", d.attachmentID);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(fs::path(stored).filename(), "my_report_#2.pdf");
  EXPECT_EQ(d.attachmentFilename, "my_report_%232.pdf");
  // The link is the stored path with its last part escaped. "my_report_#2.pdf" has 16 characters,
  // so cutting 16 leaves the folder with its closing slash.
  EXPECT_EQ(d.attachmentLink, stored.substr(0, stored.size() - 16) + "my_report_%232.pdf");
  EXPECT_EQ(d.filesize, content.size());
  EXPECT_EQ(d.filesizeWithFormat, "19 bytes");
  EXPECT_EQ(d.fileMimeType, "application/pdf");
  EXPECT_EQ(d.lookupMimeMapping, "");
  // No icon provider is registered in this test, so the icon comes from the bundle set in the
  // fixture's constructor.
  EXPECT_EQ(d.encodedIcon.rfind(kPNGDataURL, 0), 0u) << d.encodedIcon.substr(0, 40);
  EXPECT_FALSE(d.isImageAttachment);

  std::vector<std::string> keys;
  const jsonette::Json json = d.toJson();
  for (const auto& [key, value] : json.object_items()) keys.push_back(key);
  // An exact comparison, order included: adding, dropping or renaming a field of the JSON fails
  // here, and the expected list has to stay alphabetical.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"attachmentFilename", "attachmentID", "attachmentLink", "attachmentSrc",
                                      "displayFilename", "encodedIcon", "fileMimeType", "filesize",
                                      "filesizeWithFormat", "isImageAttachment", "lookupMimeMapping"}));
  EXPECT_TRUE(fs::exists(path)) << "the user's file stays";
  EXPECT_EQ(staged(), 0u) << "the staging folder is removed";
  // The upload need not be finished when uploadFile returns, so the server's count is polled
  // instead of read once.
  EXPECT_TRUE(wait_until([&] { return server_->resources().served("upload") >= 1; }));
}

TEST_F(BodiesAttachmentsTest, TypeComesFromTheNameAndPictureFromTheContent) {
  set_up();
  // The two answers are independent. photo.dat has no known type yet is a picture by its bytes;
  // fake.png has the type image/png yet is no picture. chart.PNG shows that the case of the
  // extension does not matter.
  const struct {
    const char* name;
    std::string content;
    const char* mimeType;
    bool image;
  } cases[] = {
      {"notes.zzqx", "plain words", "", false}, {"photo.dat", kPNG, "", true},
      {"chart.PNG", kPNG, "image/png", true},   {"fake.png", "not a picture", "image/png", false},
      {"README", "no extension", "", false},
  };
  for (const auto& c : cases) {
    const AttachmentDescriptor d = LibKestrun::uploadFile(userFile(c.name, c.content), "acct", "OUT-2", true);
    EXPECT_EQ(d.fileMimeType, c.mimeType) << c.name;
    EXPECT_EQ(d.isImageAttachment, c.image) << c.name;
    EXPECT_EQ(d.lookupMimeMapping, "") << c.name;
    EXPECT_EQ(d.encodedIcon.rfind(kPNGDataURL, 0), 0u) << c.name;
  }
  // Only the name counts here.
  EXPECT_FALSE(Api::itemAtPathIsImage(userFile("photo.dat", kPNG)));
  // This file does not exist, so the answer cannot have come from reading it.
  EXPECT_TRUE(Api::itemAtPathIsImage(dir_.file("no/such/chart.PNG")));
}

TEST_F(BodiesAttachmentsTest, RegisteredIconsGiveKeyAndIconWithTheGenericOneAsFallback) {
  set_up();
  AttachmentIconProvider::setShared(std::make_shared<TableIcons>());
  const AttachmentDescriptor pdf = LibKestrun::uploadFile(userFile("a.pdf", "%PDF"), "acct", "OUT-3", true);
  EXPECT_EQ(pdf.lookupMimeMapping, "pdfIconURL");
  EXPECT_EQ(pdf.encodedIcon, "data:pdf");
  // The unknown extension gives no type and so an empty key. The descriptor keeps that empty key,
  // while the icon is taken from the generic entry.
  const AttachmentDescriptor other = LibKestrun::uploadFile(userFile("b.zzqx", "?"), "acct", "OUT-3", true);
  EXPECT_EQ(other.lookupMimeMapping, "");
  EXPECT_EQ(other.encodedIcon, "data:generic");
}

TEST_F(BodiesAttachmentsTest, WithoutCopyingTheUsersFileStaysUnderItsOwnName) {
  set_up();
  const std::string path = userFile("my report.pdf", "%PDF");
  const AttachmentDescriptor d = LibKestrun::uploadFile(path, "acct", "OUT-4", false);
  // Without copying, the space stays in the shown name and becomes %20 in the escaped one; with
  // copying it would have become an underscore in both.
  EXPECT_EQ(d.displayFilename, "my report.pdf");
  EXPECT_EQ(d.attachmentFilename, "my%20report.pdf");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(Api::pathForAttachmentForAccountWithID("acct", "OUT-4", d.attachmentID)));
  EXPECT_EQ(staged(), 0u);
}

// Raised before the core is reached: no core is installed here.
TEST_F(BodiesAttachmentsTest, StagingFailuresRaiseTheirNamedExceptionsAndLeaveNothing) {
  const std::string uploads = LibKestrun::validateAndCreateFolderIfNeeded("uploads");
  EXPECT_EQ(uploads, caches() + "/uploads");
  EXPECT_TRUE(fs::is_directory(uploads));
  // Asking for a folder that is already there returns the same path and raises nothing.
  EXPECT_EQ(LibKestrun::validateAndCreateFolderIfNeeded("uploads"), uploads);
  // Needs the caches folder, which the first call has made along with uploads. An existing plain
  // file is accepted under its own name, but in the list below it blocks the creation of a folder
  // beneath it.
  std::ofstream(caches() + "/blocker") << "a file";
  EXPECT_EQ(LibKestrun::validateAndCreateFolderIfNeeded("blocker"), caches() + "/blocker");

  // Returns the name of the raised exception, or "nothing" if the call went through. An exception
  // of another type is not caught here and fails the test.
  auto raised = [](auto call) -> std::string {
    try {
      call();
    } catch (const AttachmentFileException& e) {
      EXPECT_NE(std::string(e.what()), "");
      return e.name();
    }
    return "nothing";
  };
  // The last three names lead out of the caches folder. "uploads/../../outside" goes down one
  // level and up two, so it ends beside that folder, where the check after the loop looks.
  for (const char* name : {"blocker/sub", "..", "../outside", "uploads/../../outside"}) {
    EXPECT_EQ(raised([&] { LibKestrun::validateAndCreateFolderIfNeeded(name); }),
              "CountNotCreateDirectoryException")
        << name;
  }
  EXPECT_FALSE(fs::exists(caches() + "/../outside"));
  EXPECT_EQ(raised([&] { LibKestrun::uploadFile(dir_.file("missing.pdf"), "a", "e", true); }),
            "CannotCopyFileToDestinationException");
  // A folder as the source fails in the same way as a missing file.
  EXPECT_EQ(raised([&] { LibKestrun::uploadFile(dir_.path(), "a", "e", true); }),
            "CannotCopyFileToDestinationException");
  EXPECT_EQ(staged(), 0u);

  // Under the XDG rules a relative cache path is ignored in favour of one below HOME. With HOME
  // absent too, there is no place left for the folder.
  ScopedEnv relative("XDG_CACHE_HOME", "relative/caches");
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(raised([] { LibKestrun::validateAndCreateFolderIfNeeded("uploads"); }),
            "CountNotCreateDirectoryException");
}

TEST_F(BodiesAttachmentsTest, NothingStoredGivesEmptyPictureAndNoAttachments) {
  set_up();
  EXPECT_TRUE(Api::getZeroInboxPhoto().empty());
  EXPECT_EQ(Api::getZeroInboxInstagramURL(), "");
  EXPECT_EQ(Api::getZeroInboxInstagramMediaID(), "");
  EXPECT_EQ(Api::pathForAttachmentForAccountWithID("acct", "email", "att"), "");
  EXPECT_TRUE(Api::attachmentsForEmailWithAccountID("acct", "email").empty());
  EXPECT_FALSE(Api::emailHasAttachments("email", "acct"));
  EXPECT_FALSE(Api::attachmentExistsForAccountID("acct", "email", "att", "a.txt", true));
  // The directory's path is given even though nothing has been stored in it.
  EXPECT_EQ(Api::attachmentsDirectory(), caches() + "/Attachments");
}

TEST_F(BodiesAttachmentsTest, StoredPictureGivesEachPartToItsGetter) {
  const std::string pictures = server_->pictures_directory();
  fs::create_directories(pictures);
  // The explicit 16 keeps what follows the zero byte: 4 leading bytes and the 12 characters of "
  // the picture".
  const std::string jpeg("\xff\xd8\xff\0 the picture", 16);
  // Today's files, and the next day's should the date turn while the core starts.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The second time is one minute later. On most runs both give the same date and the same files
  // are written twice; at 23:59:30 the second gives the next day.
  for (const int64_t at : {int64_t{now}, int64_t{now} + 60000}) {
    const std::string date = libkestrun::zero_inbox_date_string(at);
    std::ofstream(pictures + "/" + date + ".json")
        << R"({"showDate":")" << date << R"(","uri":"https://pictures.example.test/p/7","mediaID":"m-42"})";
    std::ofstream(pictures + "/" + date + ".jpg", std::ios::binary) << jpeg;
  }
  // The files have to be in place before the core starts, because the picture is looked for from
  // then on.
  set_up();
  ASSERT_TRUE(wait_until([] { return !Api::getZeroInboxInstagramMediaID().empty(); }));
  EXPECT_EQ(Api::getZeroInboxPhoto(), std::vector<unsigned char>(jpeg.begin(), jpeg.end()));
  EXPECT_EQ(Api::getZeroInboxInstagramURL(), "https://pictures.example.test/p/7");
  EXPECT_EQ(Api::getZeroInboxInstagramMediaID(), "m-42");
}

TEST_F(BodiesAttachmentsTest, DownloadedAttachmentReachesItsBlocksOnTheMainQueueAndIsCleared) {
  sync_sample_account();
  const std::string account = sample().account_id;
  const auto [email, attachment, name] = inboxAttachment();

  DownloadRecorder missing;
  // The four blocks have the same type, so swapping two of them would still compile. Labelling
  // each with its own kind is what shows which one was called; an unknown id must reach "missing",
  // not "failure".
  Api::downloadAttachmentForAccountID(account, email, "att-none", "x.bin", false, missing.block("success"),
                                      missing.block("failure"), missing.block("missing"),
                                      missing.block("progress"));
  EXPECT_EQ(outcomeOf(missing).rfind("missing:", 0), 0u) << outcomeOf(missing);

  DownloadRecorder download;
  Api::downloadAttachmentForAccountID(account, email, attachment, name, false, download.block("success"),
                                      download.block("failure"), download.block("missing"),
                                      download.block("progress"));
  EXPECT_EQ(outcomeOf(download).rfind("success:", 0), 0u) << outcomeOf(download);
  const std::string path = Api::pathForAttachmentForAccountWithID(account, email, attachment);
  EXPECT_EQ(path, Api::attachmentsDirectory() + "/" + account + "/" + email + "/" + attachment + "/" + name);
  // Entries are relative to the e-mail's folder, as attachment id and file name, unlike the full
  // path checked above.
  EXPECT_EQ(Api::attachmentsForEmailWithAccountID(account, email),
            std::vector<std::string>{attachment + "/" + name});
  EXPECT_TRUE(Api::imageAttachmentsForEmailWithAccountID(account, email).empty());
  EXPECT_TRUE(Api::attachmentExistsForAccountID(account, email, attachment, name, false));
  // The e-mail comes first here, the account first in the core.
  EXPECT_TRUE(Api::emailHasAttachments(email, account));
  // Both arguments are strings, so a swapped call compiles and merely finds nothing.
  EXPECT_FALSE(Api::emailHasAttachments(account, email));

  // The account comes first in this call, unlike in emailHasAttachments. Clearing removes the file
  // itself as well as the answers about it.
  Api::clearResourcesFromEmailWithAccountID(account, email);
  EXPECT_FALSE(Api::emailHasAttachments(email, account));
  EXPECT_EQ(Api::pathForAttachmentForAccountWithID(account, email, attachment), "");
  EXPECT_FALSE(fs::exists(path));
}

// Each download asks the server for its own file and stores it under the ids it was given.
TEST_F(BodiesAttachmentsTest, SentAndSharedAttachmentsDownloadIntoTheAttachmentDirectory) {
  const std::string account = add_sample_account();
  const AttachmentDescriptor sent =
      LibKestrun::uploadFile(userFile("sent.txt", "sent words"), account, "OUT-9", true);
  // The server must have the file before the local copy is cleared, since the download below has
  // to get it from there.
  ASSERT_TRUE(wait_until([&] { return server_->resources().served("upload") >= 1; }));
  // The upload left a copy under the same ids. Without clearing it, the path and content checks
  // below could pass with nothing downloaded.
  Api::clearResourcesFromEmailWithAccountID(account, "OUT-9");
  fs::create_directories(server_->shared_directory() + "/link-1");
  std::ofstream(server_->shared_directory() + "/link-1/shared.txt") << "shared words";

  using Download = void (*)(const std::string&, const std::string&, const std::string&, const std::string&,
                            bool, kestrun::HttpTaskBlock, kestrun::HttpTaskBlock, kestrun::HttpTaskBlock,
                            kestrun::HttpTaskBlock);
  // Both methods are static with the same signature, so a plain function pointer lets one loop run
  // them. For the shared file, the attachment id is the name of its folder on the server, link-1.
  const struct {
    Download download;
    std::string emailID;
    std::string attachmentID;
    std::string name;
    std::string content;
  } cases[] = {
      {&Api::downloadSentAttachmentForAccountID, "OUT-9", sent.attachmentID, "sent.txt", "sent words"},
      {&Api::downloadHarnvikAttachmentForAccountID, "IN-9", "link-1", "shared.txt", "shared words"},
  };
  for (const auto& c : cases) {
    DownloadRecorder recorder;
    c.download(account, c.emailID, c.attachmentID, c.name, false, recorder.block("success"),
               recorder.block("failure"), recorder.block("missing"), recorder.block("progress"));
    EXPECT_EQ(outcomeOf(recorder).rfind("success:", 0), 0u) << c.name << ": " << outcomeOf(recorder);
    const std::string path = Api::pathForAttachmentForAccountWithID(account, c.emailID, c.attachmentID);
    EXPECT_EQ(path, Api::attachmentsDirectory() + "/" + account + "/" + c.emailID + "/" + c.attachmentID +
                        "/" + c.name);
    // The two files have different content, so reading it back shows that each download fetched
    // its own file and not just that a path exists.
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), c.content)
        << c.name;
  }
}

TEST_F(BodiesAttachmentsTest, BodiesArriveAsTextOnTheMainQueue) {
  sync_sample_account();
  const std::string account = sample().account_id;
  const std::string email = std::get<0>(inboxAttachment());

  DownloadRecorder html;
  // Body downloads take only success and failure blocks, so a body that cannot be had ends in
  // "failure:" and the check shows its text.
  Api::downloadFullbodyForAccountID(account, email, 1, html.block("success"), html.block("failure"));
  EXPECT_EQ(outcomeOf(html).rfind("success:", 0), 0u) << outcomeOf(html);

  // The send type reaches the core: a forward quotes under its own heading.
  DownloadRecorder forward;
  Api::downloadPlainFullBodyForAccountID(account, email, 1, 2, forward.block("success"),
                                         forward.block("failure"));
  // The outcome is kept with its "success:" prefix, so the same string serves for the check of the
  // kind and for the search in the body.
  const std::string text = outcomeOf(forward);
  EXPECT_EQ(text.rfind("success:", 0), 0u) << text;
  EXPECT_NE(text.find("Begin forwarded message:"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrun_test
