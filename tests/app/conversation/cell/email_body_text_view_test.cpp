// Where the plain body's link clicks go: mail links to the host, web links to the browser (behind
// the window with Command held), links to local files nowhere.
#include "app/conversation/cell/email_body_text_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plain_body_fixture.h"
#include "ui/kit/event.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::EmailBodyTextView;
using Calls = std::vector<std::string>;

// Follows a clicked link from the body view to one of two places: the delegate, recorded here as a
// list of URLs, or the desktop services, recorded in a journal. One test hands links straight to
// the view's click handler, another sends mouse events through a window so that hit testing and
// link detection take part as well. Each checks both records, so a link that reaches the wrong
// place fails just as one that reaches none. The modifier keys are state shared through a static
// setter, which the fixture has to put back.
class RecordingHost : public kestrun::EmailBodyViewDelegate {
 public:
  void handleEmailURLClicked(const std::string& url) override { calls.push_back(url); }
  Calls calls;
};

class EmailBodyTextViewTest : public PlainBodyTest {
 protected:
  EmailBodyTextViewTest() { view_->setBodyDelegate(host_); }
  // The modifier flags are set by a static call and outlive the fixture, so a Command key left
  // held here would change how links open in later tests.
  ~EmailBodyTextViewTest() override { kui::Event::setCurrentModifierFlags(0); }

  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
  std::shared_ptr<EmailBodyTextView> view_ = std::make_shared<EmailBodyTextView>(kui::Rect(0, 0, 450, 200));
};

TEST_F(EmailBodyTextViewTest, ClicksGoWhereTheLinkLeads) {
  struct Case {
    std::string link;
    uint64_t modifiers;
    Calls host;
    Calls desktop;
  };
  // The scheme decides, in either letter case. A bare mail address still goes to the host, while
  // "a.example/path", also without a scheme, goes nowhere. Command alters only web links: on a
  // mail link or a refused scheme it makes no difference, and Shift with Option opens a web link
  // as a plain click does.
  const std::vector<Case> cases = {
      {"mailto:bob@c.example?subject=Hi%20there&body=x", 0, {"mailto:bob@c.example?subject=Hi%20there&body=x"}, {}},
      {"bob@c.example", kui::kCommandKeyMask, {"bob@c.example"}, {}},
      {"https://a.example/x?y=1", 0, {}, {"openURL https://a.example/x?y=1"}},
      {"https://a.example/x?y=1", kui::kCommandKeyMask, {}, {"openURL https://a.example/x?y=1 without activation"}},
      {"https://a.example/", kui::kShiftKeyMask | kui::kOptionKeyMask, {}, {"openURL https://a.example/"}},
      {"ftp://files.example/a", 0, {}, {"openURL ftp://files.example/a"}},
      {"file:///etc/passwd", 0, {}, {}},
      {"FILE:///home/me/run.desktop", 0, {}, {}},
      {"a.example/path", 0, {}, {}},
      {"MAILTO:bob@c.example", 0, {"MAILTO:bob@c.example"}, {}},
      {"smb://host.example/share", 0, {}, {}},
      {"sftp://host.example/x", 0, {}, {}},
      {"javascript:alert(1)", 0, {}, {}},
      {"steam://run/1", kui::kCommandKeyMask, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Both records are emptied for each case, because the comparisons below expect the calls of
    // this one click alone.
    host_->calls.clear();
    services_->clearJournal();
    kui::Event::setCurrentModifierFlags(c.modifiers);
    // The handler returns true for refused links too, so the result says that the click was dealt
    // with, not that something opened.
    EXPECT_TRUE(view_->clickedOnLink(*view_, c.link, 0));
    EXPECT_EQ(host_->calls, c.host);
    EXPECT_EQ(services_->journal(), c.desktop);
  }
}

// Clicked in a window, as the expanded cell shows the body: selectable, not editable. The body
// font's characters are 7 points wide.
TEST_F(EmailBodyTextViewTest, ClicksInTheWindowReachTheHostAndTheBrowser) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 500, 300), kui::kWindowStyleTitled);
  window->contentView()->addSubview(view_);
  view_->setEditable(false);
  // The JSON adds a link over characters 0 to 4, "write"; the mail address and the web address
  // found in the text bring the count to three.
  view_->parseLinkStylesAndDecorateText(
      email("write to bob@c.example or see https://a.example/x", R"([{"type":2,"index":0,"length":5}])"), 450, false);
  ASSERT_EQ(view_->links().size(), 3u);
  EXPECT_EQ(view_->links()[1].type(), kestrun::KSStyledLinkTypeEmail);
  // Aims 3 points into a 7-point character on the first line: character 12 gives x = 87, inside
  // the mail address at 9 to 21, and character 35 gives x = 248, inside the web address that
  // starts at 30.
  auto click = [&](size_t character, uint64_t modifiers) {
    kui::Point at{7.0 * static_cast<double>(character) + 3, 5};
    window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at, 0, modifiers));
    window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at, 0, modifiers));
  };
  click(12, 0);
  EXPECT_EQ(host_->calls, (Calls{"mailto:bob@c.example"})) << "the whole mailto text";
  click(35, kui::kCommandKeyMask);
  click(35, 0);
  EXPECT_EQ(services_->journal(),
            (Calls{"openURL https://a.example/x without activation", "openURL https://a.example/x"}));
  click(2, 0);  // plain text: nothing but a caret
  EXPECT_EQ(host_->calls.size(), 1u);
  EXPECT_EQ(services_->journal().size(), 2u);
  // Character 2 gives x = 17, left of that character's middle at 17.5, so the caret lands before
  // it.
  EXPECT_EQ(view_->selectedRange(), (kui::TextRange{2, 0}));
}

TEST_F(EmailBodyTextViewTest, AGoneHostHearsNothing) {
  // Drops the fixture's reference to the host. The mail link must still count as handled and must
  // not fall through to the desktop instead.
  host_.reset();
  EXPECT_TRUE(view_->clickedOnLink(*view_, "mailto:bob@c.example", 0));
  EXPECT_TRUE(services_->journal().empty());
}

}  // namespace
}  // namespace kestrun_test
