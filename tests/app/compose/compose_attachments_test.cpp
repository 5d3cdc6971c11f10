// The compose view's attachments and paste over the sample mailbox of the local sync server: the
// size limit by the primary accounts' kinds, folders skipped, a file that cannot be copied alerted
// while the others go on, the markup with every value escaped, the page allowed to load what was
// attached, image URLs, pasted pictures stored under a new id, the paste kinds and their cleaning,
// and the attach button's file chooser. Rich text's HTML and attachments are checked on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_helper.h"
#include "app/compose/compose_view.h"
#include "app/controls/attachment_validator.h"
#include "compose_page_fixture.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/pasteboard.h"
#include "ui/kit/testing/scripted_answers.h"

namespace kestrun_test {
namespace {

namespace fs = std::filesystem;
using jsonette::Json;
using kestrun::AttachmentDescriptor;
using kestrun::ComposeHelper;
using kestrun::ComposeView;
using kestrun::Draft;
using kestrun::EmailName;
using kestrun::LibKestrun;
using kui::ScriptedAnswer;

constexpr uint64_t kMB = 1048576;
// The length is passed because the bytes contain zeros, at the first of which a string built from
// the bare literal would end. The same 16 comes back as data-size in the markup of the attached
// picture.
const std::string kPNGBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// "<upper-case UUID>.png"
const std::regex kUniquePNGName("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png");

// Tests build a compose view with view(), feed it files, a paste or a click, and then read the
// result from the calls its page recorded and from attachmentPaths(). Alerts and the file chooser
// are answered by scripted answers, which have to be queued before the action that opens them.
class ComposeAttachmentsTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    // The file helpers below write into this folder, and opening an output stream does not create
    // missing directories.
    fs::create_directories(dir_.file("files"));
  }

  // A new message from the sample account with its page loaded.
  std::shared_ptr<ComposeView> view() {
    Draft draft = LibKestrun::getNewDraft(std::nullopt, std::nullopt);
    draft.setType(kestrun::email_send_type::kNew);
    draft.setFrom(EmailName::initWithName(std::nullopt, sample().address));
    auto view = ComposeView::make({}, draft, false, nullptr);
    page(*view).finishLoad();
    // The account id is a segment of the attachment links the tests expect, so an empty one is
    // reported here, close to its cause, and not as a puzzling mismatch later.
    EXPECT_FALSE(view->baseAccountID().empty());
    return view;
  }

  // The cast is unchecked: it relies on the web view under the compose view being the recording
  // kind, and with another kind it would be undefined behaviour.
  static kui::RecordingWebView& page(const ComposeView& view) {
    return static_cast<kui::RecordingWebView&>(view.composeWebView()->webView());
  }

  // A file of the user's: `size` bytes that are a hole (no data written), or the given bytes.
  std::string sparseFile(const std::string& name, uint64_t size) const {
    const std::string path = dir_.file("files/" + name);
    // resize_file works on an existing file, so an empty one is created and closed before it is
    // stretched to the wanted size.
    std::ofstream(path).close();
    fs::resize_file(path, size);
    return path;
  }
  std::string fileWith(const std::string& name, const std::string& bytes) const {
    const std::string path = dir_.file("files/" + name);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are written
    // out before the path is handed on. Binary mode keeps the line-end bytes in the picture data
    // as they are.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The second sample account, of iCloud, as a primary account of its own.
  void addICloudAccount() {
    add_icloud_sample_account();
    // A failed ASSERT returns from this helper alone, not from the test, so the caller wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(LibKestrun::allPrimaryEmailAccounts().size(), 2u);
  }

  // Attaches the files, answering the alerts with OK; the alerts' informative texts.
  std::vector<std::string> attach(ComposeView& view, const std::vector<std::string>& paths, size_t alerts) {
    kui::testing::ScriptedAnswers answers;
    // One OK is queued per expected alert, ahead of the call that shows them. The number sets up
    // answers and is not itself compared; callers check the count through the length of the
    // returned list.
    for (size_t i = 0; i < alerts; ++i) answers.queue(ScriptedAnswer::pressButton(0));
    view.populateComposeViewWithAttachmentFilenames(paths);
    std::vector<std::string> texts;
    for (const kui::Presentation& shown : answers.presentations()) {
      EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"});
      texts.push_back(shown.messageText + ": " + shown.informativeText);
    }
    return texts;
  }

  // How many attachments of the file list the last "populateAttachments" showed, and their sizes.
  static std::vector<std::string> listedSizes(const ComposeView& view) {
    // Reads the list markup in "attachFooter", so pictures, which go to the page in the separate
    // "attachments" field, are not counted.
    const std::string footer = lastCall(page(view), "populateAttachments")["attachFooter"].string_value();
    std::vector<std::string> sizes;
    const std::regex size("<li class=\"item-attachment\"[^>]* data-size=\"([0-9]+)\"");
    // The iterator refers to both the searched text and the regex without copying them, so the two
    // are named locals that outlive the loop, not temporaries.
    for (auto it = std::sregex_iterator(footer.begin(), footer.end(), size); it != std::sregex_iterator(); ++it) {
      sizes.push_back((*it)[1]);
    }
    return sizes;
  }
};

TEST_F(ComposeAttachmentsTest, WithAPrimaryAccountNotGmailTheLimitIsTwentyMB) {
  // The second account is added before the view exists, so the view meets both accounts from its
  // start. One account that is not Gmail is enough to bring the limit down from 25MB to 20MB.
  ASSERT_NO_FATAL_FAILURE(addICloudAccount());
  auto compose = view();
  const std::string over = sparseFile("over.bin", 20 * kMB + 1);
  const std::string limit = sparseFile("limit.bin", 20 * kMB);
  // The file that is too large comes first, which also shows that a refusal does not stop the
  // files after it.
  EXPECT_EQ(attach(*compose, {over, limit}, 1),
            std::vector<std::string>{"Attachment Size Error: Unable to upload the file (over.bin) because it exceeds "
                                     "the maximum file size (20MB)."});
  // 20 * 1048576 is 20971520, so the limit counts binary megabytes, and a file one byte larger was
  // refused above.
  EXPECT_EQ(listedSizes(*compose), std::vector<std::string>{"20971520"}) << "equal is allowed";
  EXPECT_EQ(compose->attachmentPaths().size(), 1u);
}

TEST_F(ComposeAttachmentsTest, WithGmailOnlyTheLimitIsTwentyFiveMB) {
  ASSERT_EQ(LibKestrun::allPrimaryEmailAccounts().size(), 1u);
  auto compose = view();
  const std::string limit = sparseFile("limit.bin", 25 * kMB);
  const std::string over = sparseFile("over.bin", 25 * kMB + 1);
  // Here the accepted file comes first and the refused one last, so the earlier file has to
  // survive the later alert. The size listed below is 25 * 1048576 = 26214400.
  EXPECT_EQ(attach(*compose, {limit, over}, 1),
            std::vector<std::string>{"Attachment Size Error: Unable to upload the file (over.bin) because it exceeds "
                                     "the maximum file size (25MB)."});
  EXPECT_EQ(listedSizes(*compose), std::vector<std::string>{"26214400"});
}

TEST_F(ComposeAttachmentsTest, FoldersAreSkippedAFailedCopyAlertsAndTheOthersGoOnEscaped) {
  auto compose = view();
  fs::create_directories(dir_.file("files/folder"));
  const std::string picture = fileWith("picture.png", kPNGBytes);
  // The name holds a quote and angle brackets, which would end an attribute or open a tag if they
  // were put into the markup unchanged.
  const std::string hostile = fileWith("a\"<b>.pdf", "%PDF-1.4");
  const std::string gone = dir_.file("files/gone.pdf");  // chosen, then removed before the copy
  // One alert is expected for four paths: it belongs to the missing file, and the folder is passed
  // over without any message.
  EXPECT_EQ(attach(*compose, {dir_.file("files/folder"), gone, picture, hostile}, 1),
            std::vector<std::string>{"Attachment Error: Unable to attach the file (gone.pdf)."});

  const std::vector<std::string> names = pageCallNames(page(*compose));
  ASSERT_EQ(std::count(names.begin(), names.end(), "populateAttachments"), 1) << "one call for all";
  const Json call = lastCall(page(*compose), "populateAttachments");
  const std::string images = call["attachments"].string_value();
  const std::string files = call["attachFooter"].string_value();
  // An attachment's link is made of the account id, the id the message will have and the
  // attachment's own id. The first two are known here; the last is new for each file, so it is
  // matched by pattern.
  const std::string prefix = "kestrun://s3_download/" + compose->baseAccountID() + "/" +
                             compose->draft()->eventualEmailId().value() + "/";
  // regex_match has to cover the whole string, so a second image or stray markup around this one
  // would fail too. The 36 characters are the length of a UUID with its hyphens.
  EXPECT_TRUE(std::regex_match(
      images, std::regex("<br><img id=\"[0-9A-F-]{36}\" class=\"image-attachment\" src=\"file:///[^\"]+/picture\\.png\" "
                         "data-filename=\"picture\\.png\" data-size=\"16\" data-mime=\"image/png\" data-src=\"" +
                         prefix + "[0-9A-F-]{36}\"/><div><br></div>")))
      << images;
  // The raw name must be nowhere in the list. The visible name is HTML-escaped, while
  // data-filename is percent-encoded: the quote becomes %22 and the brackets %3C and %3E.
  EXPECT_EQ(files.find("a\"<b>"), std::string::npos) << files;
  EXPECT_NE(files.find("<span class=\"attachment-filename\">a&quot;&lt;b&gt;.pdf</span>"), std::string::npos) << files;
  EXPECT_NE(files.find("data-filename=\"a%22%3Cb%3E.pdf\""), std::string::npos) << files;
  // "%PDF-1.4" is 8 characters long, which gives the size shown.
  EXPECT_NE(files.find("<span class=\"attachment-size\">8 bytes</span>"), std::string::npos) << files;
  EXPECT_NE(files.find("<span class=\"ks-remove\"><img src=\"data:image/png;base64,"), std::string::npos) << files;

  // The page may load both stored files, in their normalised form.
  ASSERT_EQ(compose->attachmentPaths().size(), 2u);
  const std::vector<std::string>& allowed = page(*compose).subresourceRules().allowedURLPrefixes;
  for (const std::string& url : compose->attachmentPaths()) {
    // Normalising a stored URL must change nothing, and the same text must be in the page's list,
    // so both sides spell the file alike.
    EXPECT_EQ(kestrun::KTAttachmentValidator::normalizedURL(url), url);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), url), allowed.end()) << url;
  }
  // Where a file's path leads is judged by the validator with the message's attachments.
  const kui::SubresourceRules& rules = page(*compose).subresourceRules();
  // The predicate has to be set before it is called below. The last check uses a file that was not
  // attached, to show that the predicate can also refuse.
  ASSERT_TRUE(rules.allowsFile);
  for (const std::string& url : compose->attachmentPaths()) EXPECT_TRUE(rules.allowsFile(url)) << url;
  EXPECT_FALSE(rules.allowsFile("file:///etc/passwd"));
}

TEST_F(ComposeAttachmentsTest, TheMarkupOfAnAttachmentEscapesEveryValueAndRefusesAWrongFlag) {
  auto compose = view();
  AttachmentDescriptor info;
  info.attachmentID = "ID\"1";
  info.attachmentLink = "/c/Attachments/x/a%22b.png";
  info.attachmentFilename = "a<b>.png";
  info.displayFilename = "a<b> shown.png";
  info.filesize = 1536;
  info.fileMimeType = "image/png";
  info.attachmentSrc = "kestrun://s3_download/a/e/ID\"1";
  info.encodedIcon = "data:image/png;base64,AA==";
  info.filesizeWithFormat = "1.5 kB";
  info.isImageAttachment = true;
  EXPECT_EQ(compose->generateAttachmentHTMLFromFileInfo(info, true),
            "<br><img id=\"ID&quot;1\" class=\"image-attachment\" src=\"file:///c/Attachments/x/a%22b.png\" "
            "data-filename=\"a&lt;b&gt;.png\" data-size=\"1536\" data-mime=\"image/png\" "
            "data-src=\"kestrun://s3_download/a/e/ID&quot;1\"/><div><br></div>");
  // The second argument has to agree with isImageAttachment. When they differ, the result is empty
  // markup and a logged error naming both flags, here 1 in the descriptor and 0 in the call.
  EXPECT_EQ(compose->generateAttachmentHTMLFromFileInfo(info, false), "");
  const std::vector<std::string> errors = log_.messages(kui::LogLevel::kError);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("has image flag 1, but flag 0 was passed in"), std::string::npos) << errors.back();

  // With the flag cleared, the same descriptor gives a list item, which takes its picture from
  // encodedIcon, its visible name from displayFilename and its size text from filesizeWithFormat.
  info.isImageAttachment = false;
  const std::string item = compose->generateAttachmentHTMLFromFileInfo(info, false);
  // rfind with position 0 can match at the start alone, so this is a prefix test. It stops where
  // the remove icon's data begins, and the closing tags after that data are checked separately.
  EXPECT_EQ(item.rfind("<li class=\"item-attachment\" data-filename=\"a&lt;b&gt;.png\" data-size=\"1536\" "
                       "data-mime=\"image/png\" data-src=\"kestrun://s3_download/a/e/ID&quot;1\"><span "
                       "class=\"attachment-filetype\"><img src=\"data:image/png;base64,AA==\" /></span><span "
                       "class=\"attachment-filename\">a&lt;b&gt; shown.png</span><span class=\"attachment-size\">1.5 "
                       "kB</span><span class=\"ks-remove\"><img src=\"data:image/png;base64,",
                       0),
            0u)
      << item;
  EXPECT_TRUE(item.ends_with("\" /></span></li>")) << item;
}

TEST_F(ComposeAttachmentsTest, URLsWithAPictureExtensionBecomeImagesOthersEscapedText) {
  auto compose = view();
  kui::Pasteboard urls;
  // The five entries cover an upper-case extension, no picture extension, an empty URL, a query
  // after the extension, and characters that need escaping. The empty one leaves no trace: four
  // spans are expected below.
  urls.urls = {"https://example.com/photos/Beach.JPG", "https://example.com/notes.txt", "",
               "https://example.com/a.png?size=2", "https://example.com/\"><b>.txt"};
  // The second argument asks for no cleaning, yet the page call below still carries shouldSanitize
  // true.
  ASSERT_TRUE(compose->handlePaste(urls, false));
  EXPECT_EQ(lastCall(page(*compose), "sanitizeAndPaste"),
            Json(Json::object{{"html",
                               "<span><img src=\"https://example.com/photos/Beach.JPG\"></span><br>"
                               "<span>https://example.com/notes.txt</span><br>"
                               "<span><img src=\"https://example.com/a.png?size=2\"></span><br>"
                               "<span>https://example.com/&quot;&gt;&lt;b&gt;.txt</span><br>"},
                              {"shouldSanitize", true}}))
      << "URLs are always cleaned";
}

TEST_F(ComposeAttachmentsTest, APastedPictureNamedUnknownIsStoredUnderANewId) {
  auto compose = view();
  kui::DragPayload copied;
  copied.custom[kui::pasteboard_type::kPNG] = kPNGBytes;
  services_->setClipboard(copied);
  std::vector<std::string> names;
  // The same bytes are pasted twice, so a name derived from the content, or a fixed one, would
  // show up as a repeat after the loop.
  for (int paste = 0; paste < 2; ++paste) {
    ASSERT_TRUE(page(*compose).perform("paste", nullptr));  // the menu's Paste or its key
    const Json call = lastCall(page(*compose), "sanitizeAndPaste");
    // The HTML names the picture by a placeholder, and the markup of the stored file travels
    // beside it in replacementImages.
    EXPECT_EQ(call["html"], Json("<p><img src=\"file:///unknown.png\" alt=\"unknown.png\"></p>"));
    EXPECT_EQ(call["shouldSanitize"], Json(true));
    ASSERT_EQ(call["replacementImages"].array_items().size(), 1u) << call.dump();
    const std::string image = call["replacementImages"][0].string_value();
    std::smatch name;
    ASSERT_TRUE(std::regex_search(image, name, std::regex("data-filename=\"([^\"]+)\""))) << image;
    EXPECT_TRUE(std::regex_match(name[1].str(), kUniquePNGName)) << name[1];
    EXPECT_TRUE(image.starts_with("<span><img id=\"") && image.ends_with("\"/></span><br>")) << image;
    EXPECT_NE(image.find("data-mime=\"image/png\""), std::string::npos) << image;
    // A copy is kept, because the match refers to characters of the local image string, which is
    // gone when this round ends.
    names.push_back(name[1]);
  }
  EXPECT_NE(names[0], names[1]) << "each paste gets its own id";
  EXPECT_EQ(compose->attachmentPaths().size(), 2u);
  // No editing command was passed on, so both pastes were handled before the editor. The copy that
  // follows shows what a command that is passed on looks like.
  EXPECT_TRUE(page(*compose).editingCommands().empty());
  ASSERT_TRUE(page(*compose).perform("copy", nullptr));
  EXPECT_EQ(page(*compose).editingCommands(), std::vector<std::string>{"copy"}) << "other commands are the editor's";
}

TEST_F(ComposeAttachmentsTest, RichTextKeepsItsFileNamesAndAnAttachmentThatCannotBeStoredLeavesAnEmptySpan) {
  auto compose = view();
  kui::AttributedText text("Look\n");
  kui::TextAttachment named;
  named.fileWrapper = kui::FileWrapper{"my photo.png", kPNGBytes};
  text.append(kui::AttributedText::attachment(named));
  // The second of three attachments has no file and the third is not a picture. Each still gets an
  // entry in replacementImages, so the entry at a given index belongs to the attachment at that
  // place in the text.
  text.append(kui::AttributedText::attachment(kui::TextAttachment{}));  // no file to store
  kui::TextAttachment document;
  document.fileWrapper = kui::FileWrapper{"../notes.txt", "plain words"};
  text.append(kui::AttributedText::attachment(document));
  kui::Pasteboard rich;
  rich.attributedStrings = {text};
  ASSERT_TRUE(compose->handlePaste(rich, false));

  const Json call = lastCall(page(*compose), "sanitizeAndPaste");
  EXPECT_EQ(call["shouldSanitize"], Json(false));
  // Comparing with the helper's own output checks only that the view passes it on; the markup
  // itself is checked in ComposeHelperTest.
  EXPECT_EQ(call["html"], Json(ComposeHelper::htmlForAttributedString(text)));
  const Json::array& replacements = call["replacementImages"].array_items();
  ASSERT_EQ(replacements.size(), 3u) << call.dump();
  // The space in "my photo.png" became an underscore, but the name is otherwise kept, unlike that
  // of a picture pasted without one.
  EXPECT_NE(replacements[0].string_value().find("data-filename=\"my_photo.png\""), std::string::npos)
      << replacements[0].dump();
  EXPECT_EQ(replacements[1], Json("<span></span>"));
  EXPECT_EQ(replacements[2], Json("<span></span>")) << "a file that is no picture";
  EXPECT_FALSE(fs::exists(dir_.file("caches/" + std::string(kBundleIdentifier) + "/notes.txt")))
      << "a name cannot climb out of the uploads folder";
  const std::vector<std::string> errors = log_.messages(kui::LogLevel::kError);
  // The whole log is searched, not its last entry, because another attachment is handled after the
  // one without a file.
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Upload error: the attachment carries no file"), errors.end());
}

TEST_F(ComposeAttachmentsTest, PasteKindsInOrderAndTheKeepStylePasteIsNotCleaned) {
  auto compose = view();
  const std::string file = fileWith("notes.txt", "words");
  kui::RecordingWebView& editor = page(*compose);
  // The keep-style command as the menu sends it, up the responder chain from the editor: HTML is
  // the page's own, anything else the compose view's, not cleaned.
  kui::DragPayload clipboard;
  clipboard.html = "<b>bold</b>";
  clipboard.text = "bold";
  services_->setClipboard(clipboard);
  ASSERT_TRUE(editor.tryToPerform("pasteAndRetainStyle:", nullptr));
  EXPECT_EQ(functionCalls(editor, "kestrunEditor.pasteHTML"), std::vector<Json>{Json::array{"<b>bold</b>"}});
  // A null Json means that no such call was made: the HTML went straight to the page's own paste
  // function.
  EXPECT_EQ(lastCall(editor, "sanitizeAndPaste"), Json());
  kui::DragPayload picture;
  picture.custom[kui::pasteboard_type::kPNG] = kPNGBytes;
  services_->setClipboard(picture);
  ASSERT_TRUE(editor.tryToPerform("pasteAndRetainStyle:", nullptr));
  const Json kept = lastCall(editor, "sanitizeAndPaste");
  EXPECT_EQ(kept["shouldSanitize"], Json(false)) << kept.dump();
  EXPECT_EQ(kept["replacementImages"].array_items().size(), 1u) << kept.dump();
  // The HTML clipboard is put back for an ordinary paste. The previous sanitizeAndPaste call
  // carried false, so reading true here also proves that a new call was made.
  services_->setClipboard(clipboard);
  ASSERT_TRUE(editor.perform("paste", nullptr));
  EXPECT_EQ(lastCall(editor, "sanitizeAndPaste")["shouldSanitize"], Json(true));

  // Part of another program's clipboard is left to the editor, which reads it whole.
  services_->setClipboard(picture);
  services_->setClipboardBeingRead(true);
  // The count is taken before the two commands, so that any page call they cause shows up. Both
  // reach the editor as its plain "paste", including the one that would keep the style.
  const size_t pasted = pageCalls(editor).size();
  ASSERT_TRUE(editor.perform("paste", nullptr));
  ASSERT_TRUE(editor.tryToPerform("pasteAndRetainStyle:", nullptr));
  EXPECT_EQ(editor.editingCommands(), (std::vector<std::string>{"paste", "paste"}));
  EXPECT_EQ(pageCalls(editor).size(), pasted);
  // Reading is switched back to complete before the remaining pastes, which hand their payload
  // straight to handlePaste.
  services_->setClipboardBeingRead(false);

  // Files come before everything else; plain text alone is the editor's.
  clipboard.filePaths = {file};
  clipboard.urls = {"https://example.com/a.png"};
  ASSERT_TRUE(compose->handlePaste(clipboard, true));
  EXPECT_EQ(pageCallNames(page(*compose)).back(), "populateAttachments");
  EXPECT_EQ(listedSizes(*compose), std::vector<std::string>{"5"});
  const size_t calls = pageCalls(page(*compose)).size();
  kui::DragPayload plain;
  plain.text = "just text";
  // False tells the caller that the paste was not taken, and the unchanged number of calls shows
  // that the page was not touched on the way.
  EXPECT_FALSE(compose->handlePaste(plain, true));
  EXPECT_EQ(pageCalls(page(*compose)).size(), calls);
}

// A browser's copy of formatted text with a link offers the link as a URL list beside the HTML: the
// formatting is pasted, not bare links.
TEST_F(ComposeAttachmentsTest, AURLListBesideHTMLPastesTheHTML) {
  auto compose = view();
  kui::DragPayload copied;
  copied.html = "<p>See <a href=\"https://example.com/a.png\">the <b>plan</b></a></p>";
  // The link ends in .png, so had the URL list been chosen, the page would have received an image
  // in place of the sentence.
  copied.urls = {"https://example.com/a.png"};
  copied.text = "See the plan";
  ASSERT_TRUE(compose->handlePaste(copied, true));
  const Json pasted = lastCall(page(*compose), "sanitizeAndPaste");
  EXPECT_EQ(pasted["html"], Json(*copied.html)) << pasted.dump();
  EXPECT_EQ(pasted["shouldSanitize"], Json(true));
}

TEST_F(ComposeAttachmentsTest, TheAttachButtonOpensTheChooserATenthOfASecondLater) {
  auto compose = view();
  const std::string file = fileWith("report.pdf", "%PDF-1.4 report");
  kui::testing::ScriptedAnswers answers;
  // The answer is queued before the click, as the chooser opens while the loop is being advanced.
  answers.queue(ScriptedAnswer::open({file}));
  compose->composeControls()->attachButton()->performClick();
  // Time moves only as far as the test advances the loop, so both sides of the delay can be
  // checked exactly: nothing at 99 ms, the chooser at 100 ms.
  loop_->advance(std::chrono::milliseconds(99));
  EXPECT_TRUE(answers.presentations().empty());
  loop_->advance(std::chrono::milliseconds(1));
  ASSERT_EQ(answers.presentations().size(), 1u);
  EXPECT_EQ(answers.presentations()[0].kind, ScriptedAnswer::Kind::kOpenPanel);
  // "%PDF-1.4 report" is 15 bytes long, so the chosen file went the same way as any other
  // attachment.
  EXPECT_EQ(listedSizes(*compose), std::vector<std::string>{"15"});
}

TEST(ComposeHelperTest, RichTextBecomesOneLineOfHTMLWithItsStylesEscapedAndAnImagePerAttachment) {
  kui::TextAttributes bold;
  bold.font = kui::Font{"Helvetica", 12, kui::Font::kBoldWeight, 0};
  kui::TextAttributes link;
  link.link = "https://example.com/?a=1&b=\"2\"";
  link.underlineStyle = 1;
  kui::TextAttachment picture;
  picture.fileWrapper = kui::FileWrapper{"a b.png", "bytes"};

  // The checks after the loop pick cases 3 and 4 by index, so a new case belongs at the end. In
  // the second case, an empty line becomes a paragraph holding a break, while the final newline
  // adds no paragraph.
  const struct {
    kui::AttributedText text;
    std::string html;
  } cases[] = {
      {kui::AttributedText(), ""},
      {kui::AttributedText("one\n\nthree\n"), "<p>one</p><p><br></p><p>three</p>"},
      {kui::AttributedText("<x> & y"), "<p>&lt;x&gt; &amp; y</p>"},
      {[&] {
         // The bold run contains a newline, so its tag is closed with the first paragraph and
         // opened again in the next. The link's leading space stays inside the link, with the
         // underline nested within it.
         kui::AttributedText text("plain ");
         text.append("strong\nnext", bold);
         text.append(" here", link);
         return text;
       }(),
       "<p>plain <b>strong</b></p><p><b>next</b><a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\"><u> "
       "here</u></a></p>"},
      // Two equal attachments side by side are one run but two images.
      {[&] {
         kui::AttributedText text("see ");
         text.append(kui::AttributedText::attachment(picture));
         text.append(kui::AttributedText::attachment(picture));
         return text;
       }(),
       "<p>see <img src=\"file:///a%20b.png\" alt=\"a b.png\"><img src=\"file:///a%20b.png\" alt=\"a "
       "b.png\"></p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeHelper::htmlForAttributedString(c.text), c.html) << c.text.text();
    EXPECT_EQ(ComposeHelper::htmlForAttributedString(c.text).find('\n'), std::string::npos);
  }
  // Case 4 holds the same picture twice in one run; the list must still have two entries, to match
  // the two images in its HTML. Styled text without attachments gives an empty list.
  const std::vector<kui::TextAttachment> attachments = ComposeHelper::attachmentsFromAttributedString(cases[4].text);
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[1].fileWrapper, picture.fileWrapper);
  EXPECT_TRUE(ComposeHelper::attachmentsFromAttributedString(cases[3].text).empty());
}

}  // namespace
}  // namespace kestrun_test
