// The body's attachments: downloads through the real core from the local sync server's HTTPS side,
// what the page is told, the cache checks, saving, previewing, and the requests that are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/percent_escape.h"
#include "app/controls/attachment_validator.h"
#include "app/conversation/attachment_preview_window.h"
#include "app/conversation/body_page.h"
#include "app/conversation/email_body_attachments.h"
#include "bridge_fixture.h"
#include "sample_account_fixture.h"
#include "support/event_log.h"
#include "ui/kit/button.h"
#include "ui/kit/image_view.h"
#include "ui/kit/label.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

namespace fs = std::filesystem;
using kestrun::EmailBodyAttachments;
using kui::ScriptedAnswer;

constexpr char kMalicious[] = "possible malicious url requested: ";

// A page that keeps the text of every script call it receives.
class RecordingPage : public kestrun::BodyPage {
 public:
  void callPageFunction(const std::string& name, const std::vector<std::string>& args) override {
    calls.push_back(kestrun::pageFunctionCall(name, args));
  }
  kui::Window* window() const override { return shownIn.get(); }

  std::vector<std::string> calls;
  std::shared_ptr<kui::Window> shownIn;
};

std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
  std::string value(70000, '\0');
  ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<size_t>(size));
  return value;
}

// Read, not set and set back: other threads may be making files meanwhile.
mode_t processUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  ADD_FAILURE() << "no umask in /proc/self/status";
  return 022;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The bridge as the application sets it up, a recording page, scripted answers to panels and
// alerts, and the shared validator made afresh over this test's folders.
template <class Base>
class AttachmentsTest : public Base {
 protected:
  AttachmentsTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, this->dir_.file("bundle")}));
    kestrun::KTAttachmentValidator::setShared(nullptr);
  }
  ~AttachmentsTest() override { kestrun::KTAttachmentValidator::setShared(nullptr); }

  std::string cachePath(const std::string& tail) const { return this->caches() + "/Attachments/" + tail; }
  // A cached attachment; its path.
  std::string cache(const std::string& tail, const std::string& content) {
    write(cachePath(tail), content);
    return cachePath(tail);
  }
  std::vector<std::string> errors() const { return this->log_.messages(kui::LogLevel::kError); }
  std::vector<std::string> warnings() const { return this->log_.messages(kui::LogLevel::kWarning); }

  kui::testing::ScriptedAnswers answers_;
  std::shared_ptr<RecordingPage> page_ = std::make_shared<RecordingPage>();
  EmailBodyAttachments attachments_;
};

using LocalAttachmentsTest = AttachmentsTest<BridgeTest>;

class DownloadTest : public AttachmentsTest<SampleAccountTest> {
 protected:
  // A file the server shares through a link; the link's attachment id is `link`.
  void share(const std::string& link, const std::string& name, const std::string& content) {
    write(server_->shared_directory() + "/" + link + "/" + name, content);
  }

  // Downloads a shared link for `emailID` and runs the main queue until the page hears of its end
  // and a little longer, so that a second end would show.
  void download(const std::string& emailID, const std::string& link, const std::string& name) {
    attachments_.downloadAttachmentWithAccountID(page_, "acct", emailID, link, name, false,
                                                 EmailBodyAttachments::kHarnvikAttachment);
    ASSERT_TRUE(drain_until([&] { return ends() > 0; }));
    barrier();
    loop_->drain();
  }

  size_t ends() const {
    size_t count = 0;
    for (const std::string& call : page_->calls)
      if (call.rfind("updateDownloadState(", 0) != 0) ++count;
    return count;
  }

  // The e-mail of the inbox whose subject is `subject`; nothing until it has arrived.
  static std::optional<kestrun::Email> emailWithSubject(const std::string& subject) {
    for (const kestrun::Item& item : kestrun::Api::getLatestNumberOfItemsInInbox(1000))
      for (const kestrun::Email& email : item.emails())
        if (email.emailSubject() == subject) return email;
    return std::nullopt;
  }
};

TEST(PageFunctionCallTest, QuotesEachArgumentAsAJsonString) {
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{}, "f()"},
      {{"a"}, R"(f("a"))"},
      {{"id-1", "/c/a \"q\" b\\s 'x'.txt"}, R"(f("id-1", "/c/a \"q\" b\\s 'x'.txt"))"},
      {{"line\nbreak\ttab", "\x01"}, R"(f("line\nbreak\ttab", "\u0001"))"},
      {{"caf\xc3\xa9"}, "f(\"caf\xc3\xa9\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(kestrun::pageFunctionCall("f", c.args), c.expected);
}

// The page hears "0", each progress report, then the end once; the path reaches it intact however
// the name is written, and the file is marked with the e-mail it came from.
TEST_F(DownloadTest, StartProgressAndOneFinishReachThePageWithTheMarkedFile) {
  sync_sample_account();
  const std::vector<kestrun::Item> items = kestrun::Api::getLatestNumberOfItemsInInbox(1);
  ASSERT_FALSE(items.empty());
  const kestrun::Email email = items.front().emails().front();
  ASSERT_TRUE(email.from());

  const struct {
    std::string name;
    std::string escapedName;
  } cases[] = {
      {"report 1.bin", "report 1.bin"},
      {"a \"quoted\" \\ back 'n'.bin", R"(a \"quoted\" \\ back 'n'.bin)"},
  };
  const std::string content(1 << 20, 'k');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_->calls.clear();
    share("link-1", c.name, content);
    download(email.emailID(), "link-1", c.name);

    const std::vector<std::string>& calls = page_->calls;
    ASSERT_GE(calls.size(), 3u) << "the start, progress and the end";
    EXPECT_EQ(calls.front(), R"(updateDownloadState("link-1", "0"))");
    const std::string folder = cachePath("acct/" + email.emailID() + "/link-1/");
    EXPECT_EQ(calls.back(), "finishDownloading(\"link-1\", \"" + folder + c.escapedName + "\")");
    EXPECT_EQ(ends(), 1u);
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
      EXPECT_TRUE(calls[i].starts_with(R"(updateDownloadState("link-1", ")")) << calls[i];
      const std::string bytes = calls[i].substr(31, calls[i].size() - 33);
      EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << calls[i];
    }

    const std::string path = folder + c.name;
    EXPECT_EQ(contentOf(path), content);
    EXPECT_EQ(attribute(path, "user.xdg.origin.email.from"), email.from()->formattedNameAndEmail());
    EXPECT_EQ(attribute(path, "user.xdg.origin.email.subject"), email.emailSubject());
  }
  EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(DownloadTest, MissingAndFailedDownloadsEachEndWithTheirOwnCall) {
  set_up();
  const struct {
    const char* what;
    bool reachable;
    const char* end;
  } cases[] = {
      {"the server has no such file", true, R"(failedDownloadForAttachment("link-none"))"},
      {"the download cannot be made", false, R"(resetDownloadForAttachment("link-none"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    page_->calls.clear();
    services_->setNetworkReachable(c.reachable);
    ASSERT_TRUE(wait_until([&] { return (kestrun::Api::getCurrentConnectionType() != 0) == c.reachable; }));
    download("IN-1", "link-none", "gone.txt");
    // The core may report the bytes of the server's error page as progress on the way.
    EXPECT_EQ(page_->calls.front(), R"(updateDownloadState("link-none", "0"))");
    EXPECT_EQ(page_->calls.back(), c.end);
    EXPECT_EQ(ends(), 1u);
    EXPECT_FALSE(fs::exists(cachePath("acct/IN-1/link-none/gone.txt")));
  }
}

// A file system that will not take the marks (here: a subject longer than any attribute may be)
// costs the marks, not the download.
TEST_F(DownloadTest, MarksRefusedAreLoggedAndThePageIsStillTold) {
  sync_sample_account();
  const std::string subject(70000, 's');
  server_->deliver_mail({sample().account_id, "Long", "long@example.com", subject, "<p>long</p>"});
  std::optional<kestrun::Email> email;
  ASSERT_TRUE(drain_until([&] { return (email = emailWithSubject(subject)).has_value(); }));

  share("link-2", "kept.txt", "kept words");
  download(email->emailID(), "link-2", "kept.txt");
  const std::string path = cachePath("acct/" + email->emailID() + "/link-2/kept.txt");
  EXPECT_EQ(page_->calls.back(), "finishDownloading(\"link-2\", \"" + path + "\")");
  EXPECT_EQ(contentOf(path), "kept words") << "the file stays";
  EXPECT_EQ(warnings(), std::vector<std::string>{"Quarantine failed at path " + path + " with status " +
                                                 std::to_string(E2BIG)});
}

TEST_F(LocalAttachmentsTest, SharedValidatorIsMadeOnceFromTheApplicationsFolders) {
  const std::shared_ptr<const kestrun::KTAttachmentValidator> shared = kestrun::KTAttachmentValidator::shared();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(kestrun::KTAttachmentValidator::shared(), shared);
  fs::create_directories(caches());
  EXPECT_EQ(shared->attachmentBaseURL(), "file://" + caches() + "/Attachments/");
  EXPECT_TRUE(shared->isValidResourceURL("file://" + dir_.file("bundle/body.css"), {}));
  EXPECT_TRUE(shared->isValidResourceURL("file://" + caches() + "/uploads/x/a.png", {}));
  EXPECT_FALSE(shared->isValidResourceURL("file://" + caches() + "/kestrun.db", {}));

  // A bundle without a resource folder gives none: its folder would be the root.
  kestrun::KTAttachmentValidator::setShared(nullptr);
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, ""}));
  EXPECT_EQ(kestrun::KTAttachmentValidator::shared(), nullptr);
  attachments_.openFile("acct", "IN-1", "att", "a.txt");
  EXPECT_TRUE(services_->journal().empty());
}

TEST_F(LocalAttachmentsTest, CheckTellsThePageOfEachCachedFileInListOrder) {
  const std::string one = cache("acct/IN-1/att-1/one.txt", "1");
  const std::string three = cache("acct/IN-1/att-3/three four.pdf", "3");
  fs::create_directories(cachePath("acct/IN-1/att-4/folder"));
  cache("acct/IN-1/att-5/unreadable.txt", "5");
  fs::permissions(cachePath("acct/IN-1/att-5/unreadable.txt"), fs::perms::none);
  const bool unreadable = ::access(cachePath("acct/IN-1/att-5/unreadable.txt").c_str(), R_OK) != 0;

  attachments_.checkForDownloadedAttachmentsForAccountID(
      page_, "acct", "IN-1",
      {"att-3", "three%20four.pdf", "att-2", "two.txt", "att-1", "one.txt", "att-4", "folder", "att-5",
       "unreadable.txt", "att-6"});
  std::vector<std::string> expected = {R"(finishDownloading("att-3", ")" + three + "\")",
                                       R"(finishDownloading("att-1", ")" + one + "\")"};
  // Root reads every file: there the unreadable one is found too.
  if (!unreadable) expected.push_back(R"(finishDownloading("att-5", ")" + cachePath("acct/IN-1/att-5/unreadable.txt") + "\")");
  EXPECT_EQ(page_->calls, expected);
}

// Each id and the file name must be one component of the path, and the path must stay in the
// attachments folder; otherwise no instruction does anything but log, and a download tells the
// page it failed, so that its card, drawn downloading as it asked, does not stay so.
TEST_F(LocalAttachmentsTest, RefusedComponentsAndPathsDoNothingForEveryInstruction) {
  // A folder that links out of the attachments folder, to a file that exists.
  write(dir_.file("outside/att/secret.txt"), "secret");
  fs::create_directories(cachePath("acct"));
  fs::create_directory_symlink(dir_.file("outside"), cachePath("acct/linked"));

  const struct {
    std::string account, email, attachment, name;
  } cases[] = {
      {"acct", "IN-1", "att", "../../../../../outside/att/secret.txt"},
      {"acct", "IN-1", "att", ".."},
      {"acct", "IN-1", "att", "."},
      {"acct", "IN-1", "att", "a/b"},
      {"acct", "IN-1", "att", ""},
      {"..", "IN-1", "att", "x.txt"},
      {"acct", "", "att", "x.txt"},
      {"acct", "IN-1", "..", "x.txt"},
      {"acct/IN-1", "att", "x", "x.txt"},
      {"acct", "linked", "att", "secret.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account + "|" + c.email + "|" + c.attachment + "|" + c.name);
    const size_t logged = errors().size();
    attachments_.downloadAttachmentWithAccountID(page_, c.account, c.email, c.attachment, c.name, true,
                                                 EmailBodyAttachments::kReceivedAttachment);
    attachments_.checkForDownloadedAttachmentsForAccountID(page_, c.account, c.email,
                                                           {c.attachment, kestrun::percentEscape(c.name, "/")});
    attachments_.openFile(c.account, c.email, c.attachment, c.name);
    attachments_.save(page_, c.account, c.email, c.attachment, c.name);
    attachments_.preview(c.account, c.email, c.attachment, c.name);
    loop_->drain();

    EXPECT_EQ(page_->calls, std::vector<std::string>{"failedDownloadForAttachment(" +
                                                     jsonette::Json(c.attachment).dump() + ")"});
    page_->calls.clear();
    EXPECT_TRUE(services_->journal().empty()) << services_->journal().front();
    EXPECT_EQ(attachments_.previewWindow(), nullptr);
    ASSERT_EQ(errors().size(), logged + 5) << "one refusal for each";
    for (size_t i = logged; i < errors().size(); ++i) EXPECT_TRUE(errors()[i].starts_with(kMalicious)) << errors()[i];
  }
  EXPECT_TRUE(answers_.presentations().empty());

  // A name that is no UTF-8 text once decoded is refused as well, and the pairs after it still count.
  const std::string found = cache("acct/IN-1/att/ok.txt", "ok");
  attachments_.checkForDownloadedAttachmentsForAccountID(page_, "acct", "IN-1",
                                                         {"att", "%zz", "att", "%FF.txt", "att", "ok.txt"});
  EXPECT_EQ(page_->calls, std::vector<std::string>{R"(finishDownloading("att", ")" + found + "\")"});
}

// Saving copies the cached file, which stays cached, and replaces a file at the destination only
// with a whole copy, keeping that file's permissions; a new file gets the user's usual ones.
TEST_F(LocalAttachmentsTest, SaveCopiesTheFileReplacingOneInItsPlace) {
  ScopedEventLog events(dir_.file("events"));
  const std::string cached = cache("acct/IN-1/att/report.pdf", "new content");
  const std::string folder = dir_.file("saved");
  write(folder + "/existing.pdf", "old content that was longer");
  fs::permissions(folder + "/existing.pdf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const mode_t mask = processUmask();

  // A name of the longest length a folder allows: the copy is made under a short name beside it.
  const std::string longest = std::string(251, 'n') + ".pdf";
  const struct {
    std::string name;
    mode_t mode;
  } cases[] = {
      {"existing.pdf", 0640},
      {"fresh.pdf", 0666 & ~mask},
      {longest, 0666 & ~mask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers_.queue(ScriptedAnswer::saveAs(folder + "/" + c.name));
    attachments_.save(page_, "acct", "IN-1", "att", "report.pdf");
    EXPECT_EQ(contentOf(folder + "/" + c.name), "new content");
    struct stat status;
    ASSERT_EQ(::stat((folder + "/" + c.name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
  }
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"existing.pdf", "fresh.pdf", longest}))
      << "nothing left beside";
  EXPECT_EQ(answers_.presentations().size(), 3u) << "no alert";

  attachments_.checkForDownloadedAttachmentsForAccountID(page_, "acct", "IN-1", {"att", "report.pdf"});
  EXPECT_EQ(page_->calls, std::vector<std::string>{R"(finishDownloading("att", ")" + cached + "\")"});
  EXPECT_EQ(events.eventTypes(), (std::vector<std::string>{"user_downloaded_attachment", "user_downloaded_attachment",
                                                            "user_downloaded_attachment"}));
}

TEST_F(LocalAttachmentsTest, FailedSaveAlertsOnceAndLeavesTheDestinationAsItWas) {
  cache("acct/IN-1/att/report.pdf", "content");
  const std::string folder = dir_.file("saved");
  fs::create_directories(folder + "/a folder");
  page_->shownIn = std::make_shared<kui::Window>(kui::Size{600, 400});

  const struct {
    const char* what;
    std::string file;
    std::string destination;
  } cases[] = {
      {"into a folder that is not there", "report.pdf", folder + "/missing/report.pdf"},
      {"over a folder", "report.pdf", folder + "/a folder"},
      {"a cached file that has gone", "gone.pdf", folder + "/gone.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t shown = answers_.presentations().size();
    answers_.queue(ScriptedAnswer::saveAs(c.destination));
    answers_.queue(ScriptedAnswer::pressButton(0));
    attachments_.save(page_, "acct", "IN-1", "att", c.file);
    const std::vector<kui::Presentation>& presented = answers_.presentations();
    ASSERT_EQ(presented.size(), shown + 2);
    EXPECT_EQ(presented[shown].kind, ScriptedAnswer::Kind::kSavePanel);
    EXPECT_TRUE(presented[shown].asSheet);
    EXPECT_EQ(presented[shown + 1].kind, ScriptedAnswer::Kind::kAlert);
    EXPECT_EQ(presented[shown + 1].messageText, "Unable to save this attachment");
    EXPECT_TRUE(presented[shown + 1].asSheet);
  }
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a folder"});
  EXPECT_TRUE(fs::is_empty(folder + "/a folder"));

  // Cancelled: nothing is written and nothing alerts.
  answers_.queue(ScriptedAnswer::cancelPanel(ScriptedAnswer::Kind::kSavePanel));
  attachments_.save(page_, "acct", "IN-1", "att", "report.pdf");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a folder"});
}

TEST_F(LocalAttachmentsTest, PreviewShowsThePictureOrTheFileAndTogglesTheWindow) {
  kui::Bitmap wide(960, 300);
  cache("acct/IN-1/att-1/wide.png", kui::ImagePixels::encodePNG(wide));
  const std::string notes = cache("acct/IN-1/att-2/notes.png", "plain words");
  write(dir_.file("bundle/photo-attachment-icon-large.png"), kui::ImagePixels::encodePNG(kui::Bitmap(64, 80)));

  attachments_.preview("acct", "IN-1", "att-1", "wide.png");
  std::shared_ptr<kestrun::AttachmentPreviewWindow> preview = attachments_.previewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isShowing()) << "at once, while the file is read";
  EXPECT_EQ(preview->window()->title(), "wide.png");
  ASSERT_TRUE(drain_until([&] { return preview->isFilled(); }));
  ASSERT_TRUE(preview->picture());
  EXPECT_EQ(preview->picture()->size, (kui::Size{960, 300}));
  const auto& shown = preview->window()->contentView()->subviews();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->frame(), kui::Rect(0, 105, 480, 150)) << "scaled to fit, centred";

  attachments_.preview("acct", "IN-1", "att-1", "wide.png");
  EXPECT_FALSE(preview->isShowing());

  // Not a picture, whatever its name says: its type's icon, name, size and a button that opens it.
  attachments_.preview("acct", "IN-1", "att-2", "notes.png");
  EXPECT_TRUE(preview->isShowing());
  ASSERT_TRUE(drain_until([&] { return preview->isFilled(); }));
  EXPECT_FALSE(preview->picture());
  std::vector<std::string> texts;
  std::shared_ptr<kui::Button> open;
  std::vector<std::string> icons;
  for (const std::shared_ptr<kui::View>& view : preview->window()->contentView()->subviews()) {
    if (auto label = std::dynamic_pointer_cast<kui::Label>(view)) texts.push_back(label->stringValue());
    if (auto button = std::dynamic_pointer_cast<kui::Button>(view)) open = button;
    if (auto icon = std::dynamic_pointer_cast<kui::ImageView>(view)) {
      icons.push_back(icon->image() ? icon->image()->name : "none");
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"notes.png", "11 bytes"}));
  EXPECT_EQ(icons, std::vector<std::string>{"photo-attachment-icon-large"}) << "the icon of the name's type";
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->title(), "Open");
  open->performClick();
  EXPECT_EQ(services_->journal(), std::vector<std::string>{"openFile " + notes});

  attachments_.preview("acct", "IN-1", "att-2", "notes.png");
  EXPECT_FALSE(preview->isShowing());

  // Another file asked for while the first is read: the window shows the second only.
  attachments_.preview("acct", "IN-1", "att-1", "wide.png");
  attachments_.preview("acct", "IN-1", "att-1", "wide.png");
  attachments_.preview("acct", "IN-1", "att-2", "notes.png");
  ASSERT_TRUE(drain_until([&] { return preview->isFilled(); }));
  loop_->drain();
  EXPECT_FALSE(preview->picture());
  texts.clear();
  for (const std::shared_ptr<kui::View>& view : preview->window()->contentView()->subviews()) {
    if (auto label = std::dynamic_pointer_cast<kui::Label>(view)) texts.push_back(label->stringValue());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"notes.png", "11 bytes"}));
}

// The threads of this process now.
size_t runningThreads() {
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    count += task.exists() ? 1 : 0;
  return count;
}

// A preview closed while its file is still read leaves no reader behind: none may run on into the
// program's end.
TEST_F(LocalAttachmentsTest, APreviewClosedDuringItsReadLeavesNoReaderRunning) {
  // A picture's signature before 48 MB: read whole before it is decoded.
  const std::string path =
      cache("acct/IN-1/att-3/large.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(48 << 20, '\0'));
  const size_t before = runningThreads();
  auto preview = std::make_shared<kestrun::AttachmentPreviewWindow>();
  preview->toggle(path);
  EXPECT_EQ(runningThreads(), before + 1) << "the read is under way";
  preview.reset();
  EXPECT_EQ(runningThreads(), before) << "the reader ended with the window";
  loop_->drain();
}

TEST_F(LocalAttachmentsTest, OpenHandsTheCachedPathToTheDesktop) {
  attachments_.openFile("acct", "IN-1", "att", "not yet here.txt");
  EXPECT_EQ(services_->journal(), std::vector<std::string>{"openFile " + cachePath("acct/IN-1/att/not yet here.txt")});
}

TEST_F(LocalAttachmentsTest, EngineDownloadsGoWhereTheUserSays) {
  ScopedEventLog events(dir_.file("events"));
  std::vector<std::optional<std::string>> answers;
  auto answer = [&](std::optional<std::string> destination) { answers.push_back(std::move(destination)); };
  answers_.queue(ScriptedAnswer::saveAs("/home/u/picture.png"));
  attachments_.decideDestination(page_, 1, "picture.png", answer);
  answers_.queue(ScriptedAnswer::cancelPanel(ScriptedAnswer::Kind::kSavePanel));
  attachments_.decideDestination(page_, 2, "other.png", answer);
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"/home/u/picture.png", std::nullopt}));
  EXPECT_EQ(events.eventTypes(), std::vector<std::string>{"user_downloaded_attachment"});

  // The engine reports a cancelled download as failed: that one is no failure of ours.
  attachments_.didFail(2, kui::Error{"net", 400, {{kui::Error::kDescriptionKey, "cancelled by the user"}}});
  EXPECT_EQ(errors(), std::vector<std::string>{});
  EXPECT_EQ(log_.messages(kui::LogLevel::kInfo), std::vector<std::string>{"Download cancelled: cancelled by the user"});
  attachments_.didFail(1, kui::Error{"net", 7, {{kui::Error::kDescriptionKey, "connection lost"}}});
  attachments_.didFail(2, kui::Error{"net", 7, {{kui::Error::kDescriptionKey, "connection lost"}}});
  const std::string lost = "Failed to download: connection lost";
  EXPECT_EQ(errors(), (std::vector<std::string>{lost, lost})) << "a download cancelled once is cancelled once";
}

}  // namespace
}  // namespace kestrun_test
