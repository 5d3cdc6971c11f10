// The titled contact field of an e-mail header and the plain label it is built from. The header
// font is 14 points: each character is 7 points wide and a line 17.5 points high.
#include "app/conversation/cell/email_contact_list_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/conversation/cell/email_text_label.h"
#include "app/conversation/compose_window_opener.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/window.h"
#include "values_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Contact;
using kestrun::EmailContactListView;
using kestrun::EmailTextLabel;
using kestrun::PellavineColor;
using kestrun::PellavineFont;
using Calls = std::vector<std::string>;

// Tests the path from a list of contacts to a compose window. The field turns contacts into one
// text in which each name carries its address as a link, wraps it beside a title column 60 points
// wide, and on a click passes a valid address to the current opener, which is this recorder. The
// opener and the desktop services are set through static calls, so the fixture installs and
// removes them around each test. The last test takes the label on its own and checks how it sizes
// itself and hands clicks to the view that holds it.
class AddressOpener : public kestrun::ComposeWindowOpener {
 public:
  void createNewComposeWindowFromEmailAddress(const std::string& address) override { addresses.push_back(address); }
  bool createNewComposeWindowFromURL(const std::string& /*url*/) override { return true; }
  std::shared_ptr<kestrun::ComposeWindow> createNewComposeWindowWithOptions(
      int32_t /*options*/, const kestrun::Email* /*fromEmail*/, const std::optional<std::string>& /*toEmailAddress*/,
      std::optional<std::string> /*initialSubject*/, bool /*showDismissButton*/) override {
    return nullptr;
  }
  Calls addresses;
};

// Takes the mouse-downs its labels pass on.
class Cell : public kui::View {
 public:
  void mouseDown(const kui::Event& /*event*/) override { ++clicks; }
  int clicks = 0;
};

class EmailContactListViewTest : public ValuesTest {
 protected:
  EmailContactListViewTest() {
    kestrun::ComposeWindowOpener::setCurrent(opener_);
    kui::AppServices::setShared(services_);
  }
  ~EmailContactListViewTest() override {
    // Both settings are static and would outlast the test, leaving later ones to send their clicks
    // to this fixture's recorders.
    kestrun::ComposeWindowOpener::setCurrent({});
    kui::AppServices::setShared(nullptr);
  }

  static Contact person(const std::string& name, const std::string& address) { return Contact(contact(name, address)); }
  static std::vector<Contact> three() {
    return {person("Ann Lee", "ann@x.example"), person("Bob Stone", "bob@x.example"),
            person("Cy Park", "cy@x.example")};
  }

  std::shared_ptr<AddressOpener> opener_ = std::make_shared<AddressOpener>();
  std::shared_ptr<kui::RecordingAppServices> services_ = std::make_shared<kui::RecordingAppServices>();
  std::shared_ptr<EmailContactListView> field_ = std::make_shared<EmailContactListView>("To:");
};

TEST_F(EmailContactListViewTest, AnEmptyFieldSaysUnknownSenderAndOnlyTheSenderFieldShows) {
  kui::TextAttributes grey;
  grey.font = PellavineFont::emailExpandedHeaderDefaultFont();
  grey.foregroundColor = PellavineColor::kestrunDarkGrayColor();
  const kui::AttributedText unknown("Unknown sender", grey);

  // The field is filled first, so that the empty update below has to clear a contact that was
  // there and not merely leave a new field as it was.
  field_->updateContacts(three());
  ASSERT_TRUE(field_->hasContact());
  field_->updateContacts({});
  EXPECT_EQ(field_->contactLabel()->attributedString(), unknown);
  EXPECT_FALSE(field_->hasContact()) << "a header leaves the field out";

  // An absent sender shows the same text as an empty list but still counts as a contact, so the
  // text alone can't tell whether a header will keep the field.
  field_->updateContact(std::nullopt);
  EXPECT_EQ(field_->contactLabel()->attributedString(), unknown);
  EXPECT_TRUE(field_->hasContact()) << "a From field always shows";

  field_->updateContact(person("Ann Lee", "ann@x.example"));
  EXPECT_EQ(field_->contactLabel()->string(), "Ann Lee");
  EXPECT_TRUE(field_->hasContact());
  EXPECT_EQ(field_->titleLabel()->string(), "To:");
}

TEST_F(EmailContactListViewTest, NamesAreLinksJoinedByGreyCommasInTheGivenOrder) {
  const kui::AttributedText text = EmailContactListView::buildAttributedStringFromContacts(three());
  ASSERT_EQ(text.text(), "Ann Lee, Bob Stone, Cy Park");
  struct Run {
    std::string text;
    std::optional<std::string> link;
    kui::Color color;
  };
  const kui::Color blue = PellavineColor::kestrunBlueColor();
  const kui::Color grey = PellavineColor::kestrunDarkGrayColor();
  const std::vector<Run> expected = {{"Ann Lee", "ann@x.example", blue}, {", ", std::nullopt, grey},
                                     {"Bob Stone", "bob@x.example", blue}, {", ", std::nullopt, grey},
                                     {"Cy Park", "cy@x.example", blue}};
  // Stops here if the counts differ, as the loop indexes both lists together. The commas must be
  // runs of their own without a link, which is why a click on one opens nothing.
  ASSERT_EQ(text.runs().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const kui::TextRun& run = text.runs()[i];
    EXPECT_EQ(text.text().substr(run.range.location, run.range.length), expected[i].text);
    EXPECT_EQ(run.attributes.link, expected[i].link) << expected[i].text;
    EXPECT_EQ(run.attributes.foregroundColor, expected[i].color) << expected[i].text;
    EXPECT_EQ(run.attributes.font, PellavineFont::emailExpandedHeaderDefaultFont());
  }
}

TEST_F(EmailContactListViewTest, LayoutWrapsTheNamesBesideTheTitleAndKeepsOnlyTheWidthTheyUse) {
  struct Case {
    const char* what;
    std::string title;
    std::vector<Contact> contacts;
    double width;
    kui::Rect titleFrame;
    kui::Rect namesFrame;
    kui::Size size;
  };
  const Case cases[] = {
      // 140 points hold 20 characters: "Ann Lee, Bob Stone," (19) over "Cy Park"; the label keeps its
      // width, as 133 + 10 is more.
      {"three names wrapped", "To:", three(), 200, {0, 0, 60, 17.5}, {60, 0, 140, 35}, {200, 35}},
      // "Ann Lee" ends at 49: the label narrows to 59.
      {"one short name", "From:", {person("Ann Lee", "ann@x.example")}, 300, {0, 0, 60, 17.5}, {60, 0, 59, 17.5},
       {300, 17.5}},
      // A title of 11 characters wraps within 60; the field is as high as its names.
      {"a long title", "Recipients:", {person("Ann Lee", "ann@x.example")}, 300, {0, 0, 60, 35},
       {60, 0, 59, 17.5}, {300, 17.5}},
  };
  for (const Case& c : cases) {
    auto field = std::make_shared<EmailContactListView>(c.title);
    field->updateContacts(c.contacts);
    field->setPreferredMaxLayoutWidth(c.width);
    // The field reports the whole width it was given even where its label narrows: with one short
    // name the label ends at 60 + 59 = 119 and the field is still 300 wide.
    EXPECT_EQ(field->updateLayoutAndReturnContentSize(), c.size) << c.what;
    EXPECT_EQ(field->frame().size, c.size) << c.what;
    EXPECT_EQ(field->titleLabel()->frame(), c.titleFrame) << c.what;
    EXPECT_EQ(field->contactLabel()->frame(), c.namesFrame) << c.what;
    // The height must be made of whole lines: 35 / 17.5 = 2 for the wrapped names and 1 for the
    // others.
    EXPECT_EQ(field->contactLabel()->lineFragments().lines.size(), c.namesFrame.height() / 17.5) << c.what;
  }
}

// Clicked in a window: a valid address asks for a compose window; an invalid one and the text
// between names open nothing, and nothing goes to the desktop.
TEST_F(EmailContactListViewTest, AClickOnAValidAddressAsksForAComposeWindow) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 500, 300), kui::kWindowStyleTitled);
  window->contentView()->addSubview(field_);
  field_->updateContacts({person("Ann Lee", "ann@x.example"), person("Odd One", "not an address")});
  field_->setPreferredMaxLayoutWidth(400);
  // The clicks below need the frames this sets. The 16 characters take 112 of the 340 points
  // beside the title, so both names are on the first line, where y = 5 falls.
  field_->updateLayoutAndReturnContentSize();
  auto click = [&](size_t character) {
    // Skips the 60-point title, then aims 3 points into the character: 1 gives x = 70 in the first
    // name, 12 gives x = 147 in the second, which starts at character 9, and 7 is the comma.
    kui::Point at{60 + 7.0 * static_cast<double>(character) + 3, 5};
    window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
    window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  };
  click(1);  // "Ann Lee"
  EXPECT_EQ(opener_->addresses, (Calls{"ann@x.example"}));
  click(12);  // "Odd One"
  click(7);   // ", "
  EXPECT_EQ(opener_->addresses, (Calls{"ann@x.example"}));
  EXPECT_TRUE(services_->journal().empty());

  kestrun::ComposeWindowOpener::setCurrent({});
  click(1);  // no main window: nothing opens, nothing breaks
  // The recorder is still alive but no longer current, so an unchanged count shows that the opener
  // is looked up at the time of the click.
  EXPECT_EQ(opener_->addresses.size(), 1u);
}

TEST_F(EmailContactListViewTest, ALabelPassesItsClicksToTheCellAndSizesToItsText) {
  auto cell = std::make_shared<Cell>();
  cell->setFrame({0, 0, 200, 100});
  auto label = std::make_shared<EmailTextLabel>(kui::Rect(10, 10, 70, 0));
  cell->addSubview(label);
  EXPECT_FALSE(label->isEditable());
  EXPECT_FALSE(label->isSelectable());
  EXPECT_FALSE(label->drawsBackground());
  EXPECT_TRUE(label->deferMouseDown());

  label->setFont(PellavineFont::emailExpandedHeaderDefaultFont());
  label->setString("one two three four");  // 18 characters: two lines of at most 10
  // Keeps the width of 70 and sets the height from the text, "one two" over "three four", so 2 x
  // 17.5 = 35. The label started with a height of 0.
  label->sizeToFit();
  EXPECT_EQ(label->frame(), kui::Rect(10, 10, 70, 35));
  label->setMaxSize({70, 20});
  label->sizeToFit();
  EXPECT_EQ(label->frame(), kui::Rect(10, 10, 70, 20)) << "held within the largest size";
  label->setString("");
  label->sizeToFit();
  // Empty text has no line at all, so the label collapses instead of keeping the height of one.
  EXPECT_EQ(label->frame().height(), 0);

  label->setString("one two three four");
  label->setFrameSize({140, 20});
  // Layout takes the wrapping width from the frame: 140 points hold 20 characters, so all 18 fit
  // on one line of 126. The largest size of 70 by 20 set earlier doesn't limit a frame set
  // directly.
  label->layout();
  EXPECT_EQ(label->preferredMaxLayoutWidth(), 140);
  EXPECT_EQ(label->intrinsicContentSize(), kui::Size(126, 17.5)) << "wrapped at the width the frame has";

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  window->contentView()->addSubview(cell);
  // The point is inside the label, which now covers 10 to 150 across and 10 to 30 down, so the
  // cell can count the press only if the label passes it up.
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {15, 15}));
  EXPECT_EQ(cell->clicks, 1);
}

}  // namespace
}  // namespace kestrun_test
