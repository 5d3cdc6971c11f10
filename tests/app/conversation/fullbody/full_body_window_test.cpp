// The full-body window over a real core without a server (its store filled directly, every request
// failing): the layout and its limits, a plain body in its scroll view, and a full body that
// cannot be downloaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/labels.h"
#include "app/controls/simple_views.h"
#include "app/controls/typography.h"
#include "app/conversation/cell/collapsible_email_header_view.h"
#include "app/conversation/cell/email_body_text_view.h"
#include "core_fixture.h"
#include "full_body_fixture.h"
#include "ui/kit/scroll_view.h"

namespace kestrun_test {
namespace {

using kestrun::FullBodyEmailWindow;

class FullBodyWindowTest : public BridgeTest {
 protected:
  FullBodyWindowTest() {
    libkestrun::Config config = testCoreConfig(dir_.path());
    // On disk in the test's folder: an in-memory database of the same name is shared by every core
    // of the process.
    config.in_memory_database = false;
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
  }

  // Stores a plain-text e-mail without a full body ("P" of conversation "I", in the inbox, unless
  // told otherwise), and answers it.
  static kestrun::Email plainEmail(const std::string& subject, const std::string& text,
                                   const std::string& stylings, ItemState state = ItemState::Inbox,
                                   const std::string& emailID = "P", const std::string& itemID = "I") {
    Email row = message(emailID, itemID, 100'000);
    row.set_SUBJECT(subject);
    row.set_CONVERSATION(text);
    row.set_CONVERSATIONISHTML(false);
    row.set_SERVERSTYLINGS(stylings);
    store_rows({conversation(itemID, state, 300)}, {row});
    return *kestrun::Api::emailWithID(emailID);
  }

  FullBodyWindows windows_{*services_};
};

TEST_F(FullBodyWindowTest, LaysOutTheSubjectHeaderLineAndBodyWithinItsLimits) {
  const std::string subject(300, 'S');
  std::shared_ptr<FullBodyEmailWindow> window = FullBodyWindows::open(plainEmail(subject, "Hello", ""));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->emailID(), "P");
  EXPECT_EQ(window->emailTitle()->stringValue(), subject);
  EXPECT_EQ(window->emailTitle()->font(), kestrun::PellavineFont::h1());

  window->layoutIfNeeded();
  const kui::Rect title = window->emailTitle()->frame();
  const kui::Rect header = window->headers()->frame();
  const kui::Rect line = window->topSeparator()->frame();
  const kui::Rect body = window->body()->frame();
  EXPECT_EQ(title.origin, (kui::Point{34, 10}));
  EXPECT_EQ(title.width(), 560 - 68);
  EXPECT_EQ(header.minX(), 32);
  EXPECT_EQ(header.width(), 560 - 66);
  EXPECT_EQ(header.minY(), title.maxY() + 17);
  EXPECT_EQ(line, kui::Rect(34, header.maxY() + 17, 560 - 68, 1));
  EXPECT_EQ(body, kui::Rect(32, line.maxY() + 25, 560 - 66, 720 - 10 - line.maxY() - 25));

  // Wider than the subject's 800 (as in full screen), the window takes the width: the subject
  // keeps its bound and its place, and the rest follows the width.
  const kui::Point origin = window->frame().origin;
  window->setFrame(kui::Rect(origin, {1400, 1000}));
  window->layoutIfNeeded();
  const double wide = window->contentView()->frame().width();
  EXPECT_EQ(window->frame().width(), 1400);
  EXPECT_EQ(window->emailTitle()->frame().origin.x, 34);
  EXPECT_EQ(window->emailTitle()->frame().width(), 800);
  EXPECT_EQ(window->headers()->frame().width(), wide - 66);
  EXPECT_EQ(window->topSeparator()->frame().width(), wide - 68);
  EXPECT_EQ(window->body()->frame().width(), wide - 66);
  // Never smaller than 560 by 720.
  window->setFrame(kui::Rect(origin, {300, 300}));
  window->layoutIfNeeded();
  EXPECT_EQ(window->contentView()->frame().size, (kui::Size{560, 720}));

  // The content holds the bounds as constraints of its own, the height below the required ones.
  const kui::View* content = window->contentView().get();
  bool width = false;
  bool height = false;
  for (const kui::ConstraintRef& c : content->constraints()) {
    if (c->firstItem() != content || c->secondItem() != nullptr) continue;
    if (c->firstAttribute() == kui::LayoutAttribute::kWidth) {
      width = c->relation() == kui::LayoutRelation::kGreaterThanOrEqual && c->constant() == 560 &&
              c->priority() == kui::kLayoutPriorityRequired;
    }
    if (c->firstAttribute() == kui::LayoutAttribute::kHeight) {
      height = c->relation() == kui::LayoutRelation::kGreaterThanOrEqual && c->constant() == 720 &&
               c->priority() == 750;
    }
  }
  EXPECT_TRUE(width);
  EXPECT_TRUE(height);
}

TEST_F(FullBodyWindowTest, APlainBodyScrollsDecoratedAndKeepsItsPlaceWhenTheDownloadFails) {
  // The first word indented by 10 percent of the reference width.
  const std::string text = "Quote line\nWrite to ann@x.example";
  std::shared_ptr<FullBodyEmailWindow> window =
      FullBodyWindows::open(plainEmail("Plain", text, R"([{"type":5,"index":0,"length":10,"data":10}])"));
  ASSERT_TRUE(window && window->textBody() && window->scrolledTextBody());
  EXPECT_FALSE(window->htmlBody());
  EXPECT_EQ(window->body(), window->scrolledTextBody());
  EXPECT_EQ(window->scrolledTextBody()->documentView(), window->textBody());
  EXPECT_TRUE(window->scrolledTextBody()->hasVerticalScroller());
  EXPECT_FALSE(window->scrolledTextBody()->hasHorizontalScroller());

  const std::shared_ptr<kestrun::EmailBodyTextView>& textBody = window->textBody();
  EXPECT_EQ(textBody->string(), text);
  EXPECT_TRUE(textBody->isSelectable());
  EXPECT_FALSE(textBody->isEditable());
  EXPECT_FALSE(textBody->deferMouseDown());
  std::optional<kui::ParagraphStyle> quoted = textBody->attributedString().attributesAt(1).paragraphStyle;
  ASSERT_TRUE(quoted);
  EXPECT_DOUBLE_EQ(quoted->firstLineHeadIndent, 50) << "decorated for 500 points";

  // The text takes the scroll view's width and its own height.
  window->layoutIfNeeded();
  const kui::Size clip = window->scrolledTextBody()->contentSize();
  EXPECT_EQ(textBody->frame().width(), clip.width);
  EXPECT_EQ(textBody->frame().height(), textBody->intrinsicContentSize().height);
  EXPECT_GT(textBody->frame().height(), 0);

  // A mail link in it asks for a compose window.
  textBody->clickedOnLink(*textBody, "mailto:ann@x.example", 0);
  EXPECT_EQ(windows_.opener()->opened, std::vector<std::string>{"url mailto:ann@x.example"});

  // Nothing answers the download: the warning names the e-mail and the text stays.
  const std::shared_ptr<kui::View> shown = window->body();
  const std::string warning = "Cannot download full body email: P";
  ASSERT_TRUE(drain_until([&] {
    const std::vector<std::string> warnings = log_.messages(kui::LogLevel::kWarning);
    return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
  }));
  loop_->drain();
  EXPECT_EQ(window->body(), shown);
  EXPECT_EQ(window->textBody(), textBody);
}

TEST_F(FullBodyWindowTest, ABodyOfTheOtherKindTakesThePlaceOfTheViewsOfTheFirst) {
  std::shared_ptr<FullBodyEmailWindow> window = FullBodyWindows::open(plainEmail("Kinds", "Hello", ""));
  ASSERT_TRUE(window && window->scrolledTextBody());
  const std::shared_ptr<kui::View> plain = window->body();

  // The same e-mail with an HTML full body, as a download brings it.
  Email row = message("P", "I", 100'000);
  row.set_FULLBODY("<p>Full</p>");
  row.set_HASFULLBODY(true);
  row.set_FULLBODYISHTML(true);
  window->displayBody(kestrun::Email(std::make_shared<KSEmail>(nullptr, row)));
  ASSERT_TRUE(window->htmlBody());
  EXPECT_EQ(window->body(), window->htmlBody());
  EXPECT_FALSE(window->textBody());
  EXPECT_FALSE(window->scrolledTextBody());
  EXPECT_EQ(plain->superview(), nullptr);

  std::weak_ptr<kestrun::EmailBodyWebView> html = window->htmlBody();
  window->displayBody(*kestrun::Api::emailWithID("P"));
  EXPECT_EQ(window->body(), window->scrolledTextBody());
  EXPECT_FALSE(window->htmlBody());
  loop_->drain();
  EXPECT_TRUE(html.expired()) << "the page goes with its view";
}

TEST_F(FullBodyWindowTest, PrintingKeepsTheBodysRulesForRemoteContent) {
  struct Case {
    ItemState state;
    const char* emailID;
    const char* itemID;
    bool remote;
  } cases[] = {{ItemState::Inbox, "P1", "I1", true}, {ItemState::Spam, "P2", "I2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emailID);
    std::shared_ptr<FullBodyEmailWindow> window =
        FullBodyWindows::open(plainEmail("Print", "Hello", "", c.state, c.emailID, c.itemID));
    ASSERT_TRUE(window);
    const size_t made = kui::madeWebViews().size();
    window->printEmail();
    const auto views = kui::madeWebViews();
    ASSERT_EQ(views.size(), made + 1);
    EXPECT_EQ(views.back()->wouldLoadSubresource("https://img.example/pixel.png"), c.remote);
    EXPECT_TRUE(views.back()->wouldLoadSubresource("data:image/png;base64,AA"));
    window->close();
    kestrun::KTHTMLPrinter::reset();
  }
}

}  // namespace
}  // namespace kestrun_test
