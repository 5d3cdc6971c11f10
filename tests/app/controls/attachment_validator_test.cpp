/*
 * Checks which file URLs the validator lets a view load, and the conversion between paths and file
 * URLs it is tested with. The fixture builds a small folder tree in a temporary directory and
 * gives the validator its bundle, caches and upload folders. Tests pass in URLs that stay inside
 * those folders or climb out of them, then count the captured error messages, since each refusal
 * logs one and an accepted URL logs none.
 */
#include "app/controls/attachment_validator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/controls/url_escaping.h"
#include "support/temp_dir.h"
#include "ui/kit/testing/log_capture.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;

class AttachmentValidatorTest : public ::testing::Test {
 protected:
  AttachmentValidatorTest() {
    // AttachmentsOther and Attachments share a prefix, so comparing plain strings without a path
    // boundary would wrongly accept it. The elsewhere folder lies outside all the folders given to
    // the validator.
    for (const char* folder : {"bundle", "caches/Attachments/A1", "caches/AttachmentsOther", "uploads", "elsewhere"}) {
      fs::create_directories(root_.file(folder));
    }
    std::ofstream(root_.file("caches/Attachments/A1/my report.pdf")) << "pdf";
    std::ofstream(root_.file("elsewhere/secret.txt")) << "secret";
  }

  std::string url(const std::string& relative) const { return fileURLWithPath(root() + "/" + relative); }
  // Resolves symbolic links in the temporary directory's own path, so that expected URLs match the
  // resolved ones the validator reports.
  std::string root() const { return fs::canonical(root_.path()).generic_string(); }

  // Must be declared before validator_, whose initializer calls it. Both are built before the
  // constructor body creates the folders, so the validator is handed paths first and finds the
  // folders there later.
  kestrun_test::TempDir root_;
  KTAttachmentValidator validator_{{root_.file("bundle"), root_.file("caches"), root_.file("uploads")}};
};

TEST_F(AttachmentValidatorTest, TheBodyViewLoadsOnlyFilesUnderTheAttachmentsFolder) {
  EXPECT_EQ(validator_.attachmentBaseURL(), fileURLWithPath(root() + "/caches/Attachments/"));
  kui::testing::LogCapture log;
  EXPECT_TRUE(validator_.isValidAttachmentURL(url("caches/Attachments/A1/my report.pdf")));
  // The file needn't exist: a path inside the folder is enough.
  EXPECT_TRUE(validator_.isValidAttachmentURL(url("caches/Attachments/A1/not yet downloaded.png")));
  EXPECT_TRUE(validator_.isValidAttachmentURL(url("caches/Attachments/A1/./x/../my report.pdf")));
  EXPECT_TRUE(log.messages(kui::LogLevel::kError).empty());

  // The link sits inside the attachments folder but leads out of it, so checking the text of the
  // path alone would accept it.
  fs::create_directory_symlink(root() + "/elsewhere", root() + "/caches/Attachments/link");
  // Entries that need a raw escape are written by hand, because url() would escape the percent
  // sign. In the second, two encoded ".." and a plain one climb from A1 through Attachments and
  // caches to the root. The others cover the link, the look-alike folder, the folder itself,
  // another scheme, a malformed escape and a foreign host.
  const std::string refused[] = {
      url("caches/Attachments/../../elsewhere/secret.txt"),
      "file://" + root() + "/caches/Attachments/A1/%2E%2E/%2E%2E/../elsewhere/secret.txt",
      url("caches/Attachments/link/secret.txt"),
      url("caches/AttachmentsOther/file.txt"),
      url("caches/Attachments"),
      "https://example.com/caches/Attachments/x.png",
      "file://" + root() + "/caches/Attachments/A1/%zz/../../../elsewhere/secret.txt",
      "file://remote.host" + root() + "/caches/Attachments/A1/my%20report.pdf",
  };
  for (const std::string& u : refused) {
    EXPECT_FALSE(validator_.isValidAttachmentURL(u)) << u;
  }
  std::vector<std::string> messages = log.messages(kui::LogLevel::kError);
  ASSERT_EQ(messages.size(), std::size(refused));
  // The message names the place the URL really leads to, after ".." and links are resolved. A URL
  // that isn't a file URL is logged as it came, as message 5 shows.
  EXPECT_EQ(messages[0], "possible malicious url requested: " + url("elsewhere/secret.txt"));
  EXPECT_EQ(messages[2], "possible malicious url requested: " + url("elsewhere/secret.txt"));
  EXPECT_EQ(messages[5], "possible malicious url requested: https://example.com/caches/Attachments/x.png");
}

// A web view reads a file URL as the URL standard does: a backslash is a "/", a tab or line break
// is dropped, and the path ends the file name at a zero byte. None of these may hide a way out.
TEST_F(AttachmentValidatorTest, URLTricksThatLeaveTheFolderAreRefused) {
  std::string attachment = "file://" + root() + "/caches/Attachments/A1/my%20report.pdf";
  // In the first entry the four ".." undo the file name, A1, Attachments and caches, ending at the
  // root. The third becomes "../../../elsewhere" once its tab and line breaks are dropped. The
  // last climbs nowhere and is refused for the zero byte alone.
  const std::string refused[] = {
      attachment + "%00/../../../../elsewhere/secret.txt",
      "file://" + root() + "/caches/Attachments/A1/..\\..\\..\\elsewhere\\secret.txt",
      "file://" + root() + "/caches/Attachments/A1/.\t./.\n./..\r/elsewhere/secret.txt",
      attachment + "%00",
  };
  kui::testing::LogCapture log;
  for (const std::string& u : refused) {
    EXPECT_FALSE(validator_.isValidAttachmentURL(u)) << u;
    EXPECT_FALSE(validator_.isValidResourceURL(u, {})) << u;
  }
  EXPECT_EQ(log.messages(kui::LogLevel::kError).size(), 2 * std::size(refused));
  // The same URL without any suffix passes, so the refusals above come from the tricks and not
  // from the file.
  EXPECT_TRUE(validator_.isValidAttachmentURL(attachment));
}

TEST_F(AttachmentValidatorTest, TheComposeViewAlsoLoadsBundleUploadsAndItsOwnAttachments) {
  std::ofstream(root_.file("bundle/compose.css.txt")) << "css";
  std::vector<std::string> attachments = {url("elsewhere/secret.txt")};
  kui::testing::LogCapture log;
  EXPECT_TRUE(validator_.isValidResourceURL(url("bundle/compose.css.txt"), {}));
  EXPECT_TRUE(validator_.isValidResourceURL(url("uploads/B2/photo.jpg"), {}));
  EXPECT_TRUE(validator_.isValidResourceURL(url("caches/Attachments/A1/my report.pdf"), {}));
  EXPECT_TRUE(validator_.isValidResourceURL(url("elsewhere/secret.txt"), attachments));
  // Matches the listed attachment although it is spelled differently, so the comparison isn't one
  // of raw strings.
  EXPECT_TRUE(validator_.isValidResourceURL(url("elsewhere/./secret.txt"), attachments));
  EXPECT_TRUE(log.messages(kui::LogLevel::kError).empty());

  // The URL accepted above is refused once it is missing from the list.
  EXPECT_FALSE(validator_.isValidResourceURL(url("elsewhere/secret.txt"), {}));
  EXPECT_FALSE(validator_.isValidResourceURL(url("bundle/../elsewhere/secret.txt"), {}));
  EXPECT_FALSE(validator_.isValidResourceURL(url("uploadsX/a.png"), {}));
  EXPECT_FALSE(validator_.isValidResourceURL("https://example.com/a.png", {"https://example.org/a.png"}));
  EXPECT_EQ(log.messages(kui::LogLevel::kError).size(), 4u);
}

TEST(FileURLTest, PathsRoundTripThroughEscapes) {
  const std::string paths[] = {"/tmp/my report.pdf", "/a/b?c#d[1]%.txt", "/caf\xC3\xA9/x"};
  for (const std::string& path : paths) {
    std::string u = fileURLWithPath(path);
    // A bare "?" or "#" would end the path early when the URL is read, so these characters must
    // come out escaped.
    EXPECT_EQ(u.find_first_of(" ?#[]"), std::string::npos) << u;
    EXPECT_EQ(pathFromFileURL(u), path);
  }
  EXPECT_EQ(fileURLWithPath("/tmp/my report.pdf"), "file:///tmp/my%20report.pdf");
  EXPECT_EQ(fileURLWithPath("/tmp", true), "file:///tmp/");
  // The host localhost counts as local, and both the query and the fragment are left out of the
  // path.
  EXPECT_EQ(pathFromFileURL("file://localhost/x%20y?q=1#f"), "/x y");
  EXPECT_EQ(pathFromFileURL("http://x/y"), std::nullopt);
  // The escape is well formed but decodes to the first byte of a two-byte UTF-8 character with
  // nothing after it. The next case lacks its second hex digit.
  EXPECT_EQ(pathFromFileURL("file:///x%C3"), std::nullopt);
  EXPECT_EQ(pathFromFileURL("file:///x%4"), std::nullopt);
}

}  // namespace
}  // namespace kestrun
