// A recipient token's cell: the values it gives the compose view, its size in the token font
// (fixed metrics: 7 points a character at 14 points), its outline and title, and a click that
// selects its token.
#include "app/compose/contact/contact_token_cell.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "core/model/ks_contact.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/view.h"

namespace {

using jsonette::Json;
using kestrun::ContactTokenCell;

// One row of the value table: the constructor's two inputs, then what the cell must report for
// them. A missing name is nullopt, a missing address the empty string.
struct ValueCase {
  std::string address;
  std::optional<std::string> name;
  std::string title;
  std::string fullDisplayName;  // also the short name and the sending name
  std::string description;
};

TEST(ContactTokenCellTest, ValuesComeFromTheNameOrElseTheAddress) {
  for (const ValueCase& c : std::vector<ValueCase>{
           {"ann@x.com", "Ann Lee", "Ann Lee", "Ann Lee", "Ann Lee <ann@x.com>"},
           {"ann@x.com", std::nullopt, "ann@x.com", "ann@x.com", "ann@x.com"},
           {"", "Ann", "Ann", "Ann", "Ann"},
           {"", std::nullopt, "", "", ""},
       }) {
    ContactTokenCell cell(c.address, c.name);
    SCOPED_TRACE(c.description);
    EXPECT_EQ(cell.title(), c.title);
    EXPECT_EQ(cell.description(), c.description);
    EXPECT_EQ(cell.contactDict(), Json(Json::object{{"full_display_name", c.fullDisplayName},
                                                    {"short_display_name", c.fullDisplayName},
                                                    {"email_address", c.address}}));
    EXPECT_EQ(cell.sendingDict(), Json(Json::object{{"address", c.address}, {"name", c.fullDisplayName}}));
    // The dictionaries keep a missing value as an empty string, while emailName() must turn it
    // into nullopt; the last row checks that for both parts.
    EXPECT_EQ(cell.emailName().name(), c.fullDisplayName.empty() ? std::nullopt : std::optional(c.fullDisplayName));
    EXPECT_EQ(cell.emailName().address(), c.address.empty() ? std::nullopt : std::optional(c.address));
  }
}

TEST(ContactTokenCellTest, AContactGivesItsDisplayNamesAndKeepsItsShortOne) {
  auto record = std::make_shared<KSContact>(nullptr);
  record->setEmailAddress("ann@x.com");
  record->setName("Ann Lee");
  record->updateShortDisplayName();
  record->updateFullDisplayName();
  kestrun::Contact contact(record);
  // With equal names, the short name check below would pass even if the cell handed out the full
  // name in its place.
  ASSERT_NE(contact.shortDisplayName(), contact.fullDisplayName()) << "the case needs two names";

  ContactTokenCell cell(contact);
  EXPECT_EQ(cell.title(), contact.fullDisplayName());
  EXPECT_EQ(cell.fullName(), contact.fullDisplayName());
  EXPECT_EQ(cell.emailAddress(), "ann@x.com");
  EXPECT_EQ(cell.contactDict()["short_display_name"].string_value(), contact.shortDisplayName());
  EXPECT_EQ(cell.description(), contact.fullDisplayName() + " <ann@x.com>");
}

TEST(ContactTokenCellTest, TheOutlineLeavesTheGapAndTurnsBlueWhenHighlighted) {
  ContactTokenCell cell("ann@x.com", "Ann Lee");  // a 49-point title
  // Seven characters at 7 points make 49, with 8 of padding on either side and a 5-point gap after
  // the outline: 70 in all.
  EXPECT_EQ(cell.cellSize(), (kui::Size{8 + 49 + 8 + 5, 24}));
  // Puts the cell's bottom 7 below the text baseline, leaving 17 of its 24 points above it.
  EXPECT_EQ(cell.cellBaselineOffset(), (kui::Point{0, -7}));

  kui::View view;
  // Each call records into a fresh context, so the indexes below count the operations of one
  // drawing.
  auto draw = [&] {
    kui::RecordingDrawContext context;
    cell.drawWithFrame(context, kui::Rect(10, 20, 70, 24), view);
    return context.operations();
  };
  // From the 70 by 24 frame, the gap takes 5 off the width, and a half-point inset on each side
  // leaves 64 by 23 starting at (10.5, 20.5).
  const kui::Path outline = kui::Path::roundedRect(kui::Rect(10.5, 20.5, 64, 23), kui::CornerRadii::all(4));
  std::vector<std::string> plain = draw();
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], "stroke " + outline.description() + " " +
                          kestrun::PellavineColor::kestrunMediumLightGrayColor().hex() + " width 1");
  EXPECT_TRUE(plain[1].starts_with("text \"Ann Lee\" at (18, 20, 49, 17.5) Helvetica Neue 14")) << plain[1];
  EXPECT_NE(plain[1].find(kestrun::PellavineColor::kestrunDarkestGrayColor().hex()), std::string::npos);

  cell.highlight(true, kui::Rect(), nullptr);
  EXPECT_EQ(draw()[0], "stroke " + outline.description() + " " + kestrun::PellavineColor::kestrunBlueColor().hex() +
                           " width 1");
}

// Keeps the addresses of the cells it is given, so a test can check identity and not just equal
// values.
class SelectionRecorder : public kestrun::ContactTokenCellTarget {
 public:
  void selectToken(ContactTokenCell& cell) override { selected.push_back(&cell); }
  std::vector<ContactTokenCell*> selected;
};

TEST(ContactTokenCellTest, AClickSelectsTheTokenAtOnce) {
  ContactTokenCell cell("ann@x.com", std::nullopt);
  kui::View view;
  const kui::Event down = kui::Event::mouse(kui::EventType::kLeftMouseDown, {3, 3});
  EXPECT_TRUE(cell.wantsToTrackMouseForEvent(down, kui::Rect(), view, 0));
  auto target = std::make_shared<SelectionRecorder>();
  cell.setTarget(target);
  // Only the press is sent, with no release, so the selection must come from the mouse-down
  // itself.
  EXPECT_TRUE(cell.trackMouse(down, kui::Rect(), view, true));
  EXPECT_EQ(target->selected, (std::vector<ContactTokenCell*>{&cell}));
  // The recorder can't be read after this, so the second click is judged by its return value
  // alone.
  target.reset();
  EXPECT_TRUE(cell.trackMouse(down, kui::Rect(), view, true)) << "a target gone: the click is still the cell's";
}

}  // namespace
