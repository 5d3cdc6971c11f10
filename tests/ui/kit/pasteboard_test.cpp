// The pasteboard read from a payload and from the clipboard: every kind where the application
// looks for it, and a copied picture as rich text of one attachment carrying its bytes.
#include "ui/kit/pasteboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_app_services.h"

namespace {

using kui::AttributedText;
using kui::DragPayload;
using kui::Pasteboard;

TEST(PasteboardTest, APayloadGivesEachKindAndAPictureAsOneNamedAttachment) {
  DragPayload payload;
  payload.text = "plain";
  payload.html = "<b>bold</b>";
  payload.urls = {"https://example.com/a.JPG"};
  payload.filePaths = {"/tmp/a.pdf", "/tmp/b c.txt"};
  const std::string png("\x89PNG\r\n\x1a\n\0\0tail", 14);
  payload.custom[kui::pasteboard_type::kPNG] = png;
  payload.custom["com.kestrun.rows"] = "ignored";

  const Pasteboard pasteboard = Pasteboard::withPayload(payload);
  EXPECT_EQ(pasteboard.string, "plain");
  EXPECT_EQ(pasteboard.html, "<b>bold</b>");
  EXPECT_EQ(pasteboard.urls, payload.urls);
  EXPECT_EQ(pasteboard.filenames, payload.filePaths);
  ASSERT_EQ(pasteboard.attributedStrings.size(), 1u);
  const AttributedText& picture = pasteboard.attributedStrings[0];
  EXPECT_EQ(picture.text(), "\xEF\xBF\xBC") << "one attachment character";
  ASSERT_EQ(picture.runs().size(), 1u);
  const std::optional<kui::TextAttachment>& attachment = picture.runs()[0].attributes.attachment;
  ASSERT_TRUE(attachment && attachment->fileWrapper);
  EXPECT_EQ(attachment->fileWrapper->preferredFilename, "unknown.png");
  EXPECT_EQ(attachment->fileWrapper->regularFileContents, png) << "every byte, the zeros too";

  // Without a picture there is no rich text, and an empty payload is an empty pasteboard.
  payload.custom.erase(kui::pasteboard_type::kPNG);
  EXPECT_TRUE(Pasteboard::withPayload(payload).attributedStrings.empty());
  EXPECT_EQ(Pasteboard::withPayload(DragPayload{}), Pasteboard{});
}

TEST(PasteboardTest, TheGeneralPasteboardIsTheClipboardAsItIsNow) {
  auto services = std::make_shared<kui::RecordingAppServices>();
  kui::AppServices::setShared(services);
  DragPayload first;
  first.html = "<i>first</i>";
  services->setClipboard(first);
  EXPECT_EQ(Pasteboard::general()->html, "<i>first</i>");
  DragPayload second;
  second.filePaths = {"/tmp/x.png"};
  services->setClipboard(second);
  const Pasteboard now = *Pasteboard::general();
  EXPECT_FALSE(now.html) << "the clipboard is replaced whole";
  EXPECT_EQ(now.filenames, second.filePaths);
  services->setClipboardBeingRead(true);
  EXPECT_FALSE(Pasteboard::general()) << "part of a clipboard is no pasteboard";
  kui::AppServices::setShared(nullptr);
}

}  // namespace
