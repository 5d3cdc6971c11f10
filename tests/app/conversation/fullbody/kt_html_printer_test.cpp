// The printer over recording web views: one print per document, from the main queue after its main
// frame has loaded; the view kept until printing ends; what the print view may load, with and
// without remote content, and where it may go.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/controls/attachment_validator.h"
#include "app/conversation/kt_html_printer.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {
namespace {

using kestrun::KTHTMLPrinter;

class KTHTMLPrinterTest : public ::testing::Test {
 protected:
  ~KTHTMLPrinterTest() override { KTHTMLPrinter::reset(); }

  // The print view of the document printed last.
  static std::shared_ptr<kui::RecordingWebView> printView() {
    auto views = kui::madeWebViews();
    return views.empty() ? nullptr : views.back();
  }

  kui::testing::ScopedMainLoop loop_;
  kui::testing::LogCapture log_;
};

TEST_F(KTHTMLPrinterTest, PrintsOnceWhenTheMainFrameHasLoadedAndKeepsTheViewUntilTheEnd) {
  KTHTMLPrinter::printHTML("<p>Printed</p>", true);
  std::shared_ptr<kui::RecordingWebView> page = printView();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->loads().size(), 1u);
  EXPECT_EQ(page->loads()[0].html, "<p>Printed</p>");
  EXPECT_FALSE(page->configuration().javaScriptEnabled);
  EXPECT_TRUE(page->configuration().ephemeral);

  page->finishLoad(false);
  loop_->drain();
  EXPECT_EQ(page->printCount(), 0) << "an inner frame";
  page->finishLoad(true);
  EXPECT_EQ(page->printCount(), 0) << "not inside the engine's report";
  loop_->drain();
  EXPECT_EQ(page->printCount(), 1);
  page->finishLoad(false);
  page->finishLoad(true);
  loop_->drain();
  EXPECT_EQ(page->printCount(), 1) << "once per document";

  std::weak_ptr<kui::RecordingWebView> held = page;
  page.reset();
  loop_->drain();
  ASSERT_FALSE(held.expired()) << "kept while printing";
  EXPECT_EQ(KTHTMLPrinter::pending(), 1u);
  held.lock()->finishPrint();
  loop_->drain();
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(KTHTMLPrinter::pending(), 0u);
}

// With an attachments folder the print view reads its files; without one (no caches folder yet)
// it prints all the same and reads no file at all.
TEST_F(KTHTMLPrinterTest, ThePrintViewLoadsAsABodyAndGoesNowhere) {
  const std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  struct Validator {
    const char* name;
    std::shared_ptr<const kestrun::KTAttachmentValidator> validator;
    std::string base;
  };
  const Validator validators[] = {
      {"an attachments folder",
       std::make_shared<kestrun::KTAttachmentValidator>(
           kestrun::KTAttachmentValidator::Folders{"/kestrun-test/bundle", "/kestrun-test/caches", "/kestrun-test/up"}),
       "file:///kestrun-test/caches/Attachments/"},
      {"no attachments folder", nullptr, ""},
  };
  for (const Validator& v : validators) {
    SCOPED_TRACE(v.name);
    // Without a bundle the process's validator is not made behind the test's back.
    kui::Bundle::setMain(nullptr);
    kestrun::KTAttachmentValidator::setShared(v.validator);
    ASSERT_EQ(kestrun::KTAttachmentValidator::shared(), v.validator);
    for (bool remoteContent : {true, false}) {
      SCOPED_TRACE(remoteContent ? "remote content" : "no remote content (spam)");
      KTHTMLPrinter::printHTML("<img src='https://img.example/a.png'>", remoteContent);
      std::shared_ptr<kui::RecordingWebView> page = printView();
      ASSERT_TRUE(page);
      ASSERT_EQ(page->loads().size(), 1u);
      EXPECT_EQ(page->loads()[0].baseURL, v.base);

      struct Case {
        std::string url;
        bool loads;
      } resources[] = {
          {"https://img.example/a.png", remoteContent},
          {"http://img.example/a.png", remoteContent},
          {"data:image/png;base64,AA", true},
          {"file:///etc/passwd", false},
          {"ftp://files.example/a.png", false},
          {"file:///kestrun-test/caches/Attachments/acct/email/att/a.png", v.validator != nullptr},
      };
      for (const Case& c : resources) EXPECT_EQ(page->wouldLoadSubresource(c.url), c.loads) << c.url;

      for (const char* url : {"https://evil.example/", "mailto:a@b.example", "kestrun://save/x", "file:///tmp/a"}) {
        EXPECT_EQ(page->navigate({url, true, true, 0, kui::NavigationType::kLinkActivated}),
                  kui::NavigationPolicy::kIgnore)
            << url;
      }
      EXPECT_EQ(page->loads().size(), 1u);
      page->finishLoad(true);
      loop_->drain();
      EXPECT_EQ(page->printCount(), 1);
    }
  }
  kestrun::KTAttachmentValidator::setShared(nullptr);
  kui::Bundle::setMain(bundle);
}

TEST_F(KTHTMLPrinterTest, ADocumentThatFailsToLoadIsDroppedUnprinted) {
  KTHTMLPrinter::printHTML("<p>Broken</p>", true);
  std::weak_ptr<kui::RecordingWebView> page = printView();
  ASSERT_FALSE(page.expired());
  page.lock()->failLoad(kui::Error{"test", 1, {}});
  loop_->drain();
  EXPECT_TRUE(page.expired());
  EXPECT_EQ(KTHTMLPrinter::pending(), 0u);
  EXPECT_EQ(log_.messages(kui::LogLevel::kWarning).size(), 1u);
}

}  // namespace
}  // namespace kestrun_test
