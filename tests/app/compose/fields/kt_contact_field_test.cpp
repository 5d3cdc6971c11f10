// The recipient fields headless, without a core (nothing here is typed, so no contact is looked
// up): what the field passes to and from its token view, Tab and Shift-Tab, the messages to the
// compose view, and the To field folding into its one-line summary. Fixed metrics: the token
// font and composerLabelFont are 7 points a character.
#include "app/compose/fields/kt_contact_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compose/fields/kt_collapsible_field.h"
#include "app/controls/typography.h"
#include "core/model/ks_contact.h"
#include "tests/app/compose/contact/token_text.h"
#include "tests/app/compose/fields/field_recorder.h"
#include "ui/kit/application.h"
#include "ui/kit/key_view_loop.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using kestrun::CollapsedToField;
using kestrun::KTCollapsibleField;
using kestrun::KTContactField;
using kui::Rect;

using Lines = std::vector<std::string>;

// Builds a contact with no core behind it. The two update calls come after both setters, so the
// display names are worked out with the address and name already in place.
kestrun::Contact contact(const std::string& name, const std::string& address) {
  auto record = std::make_shared<KSContact>(nullptr);
  record->setEmailAddress(address);
  record->setName(name);
  record->updateShortDisplayName();
  record->updateFullDisplayName();
  return kestrun::Contact(record);
}

// To (collapsible), Cc and Bcc stacked in a window, each reporting to one recorder.
class RecipientFieldsTest : public ::testing::Test {
 protected:
  RecipientFieldsTest() {
    // With no measurer set, text widths come from the fixed metrics and not from the machine's
    // fonts.
    kui::TextMeasurer::setCurrent(nullptr);
    double top = 0;
    for (const std::shared_ptr<KTContactField>& field : fields()) {
      // Each field keeps the frame given here, at tops 0, 30 and 60; the constraints installed
      // below lay out only what is inside it.
      field->setTranslatesAutoresizingMaskIntoConstraints(true);
      field->setFrame({0, top, 400, 30});
      window->contentView()->addSubview(field);
      field->installConstraints();
      field->setDelegate(&recorder);
      top += 30;
    }
    // Layout comes before the key view loop, so the loop is worked out over views that already
    // have their places. The Tab test relies on it leading from Cc to Bcc and back.
    window->contentView()->layoutSubtreeIfNeeded();
    kui::recalculateKeyViewLoop(*window);
  }
  // The recorder is the last member declared, so it is destroyed before the fields and the window.
  // Clearing the delegates here keeps the fields from holding a pointer to a recorder that is
  // gone.
  ~RecipientFieldsTest() override {
    for (const std::shared_ptr<KTContactField>& field : fields()) field->setDelegate(nullptr);
  }

  std::vector<std::shared_ptr<KTContactField>> fields() const { return {to, cc, bcc}; }

  std::shared_ptr<kui::Window> window = std::make_shared<kui::Window>(Rect(0, 0, 400, 200), kui::kWindowStyleTitled);
  std::shared_ptr<KTCollapsibleField> to = std::make_shared<KTCollapsibleField>("To:");
  std::shared_ptr<KTContactField> cc = std::make_shared<KTContactField>("Cc:");
  std::shared_ptr<KTContactField> bcc = std::make_shared<KTContactField>("Bcc:");
  FieldRecorder recorder;
};

TEST_F(RecipientFieldsTest, TheFieldHoldsItsTokenViewAndPassesRecipientsThrough) {
  EXPECT_EQ(cc->displayField(), cc->contactField());
  EXPECT_EQ(cc->contactField()->superview(), cc.get());
  EXPECT_EQ(cc->contactField()->delegate(), cc.get());
  // The field is 400 wide and the token view starts at 50, which leaves 350; it takes 25 of the
  // field's 30 in height.
  EXPECT_EQ(cc->contactField()->frame(), Rect(50, 0, 350, 25));

  cc->addContacts({contact("Ann Lee", "ann@x.com"), contact("Bob Roe", "bob@y.com")});
  cc->addEmailAddress("carl@z.com");
  cc->addEmailNames({kestrun::EmailName::initWithName("Dee", "dee@w.com")});
  // tokenText writes a token in brackets and the caret as ^. A recipient without a name shows as
  // the bare address, and the caret ends up after the last one added.
  EXPECT_EQ(tokenText(*cc->contactField()),
            "[Ann Lee <ann@x.com>][Bob Roe <bob@y.com>][carl@z.com][Dee <dee@w.com>]^");
  EXPECT_EQ(cc->emails(), (Lines{"ann@x.com", "bob@y.com", "carl@z.com", "dee@w.com"}));
  EXPECT_EQ(cc->contactDicts().size(), 4u);
  EXPECT_EQ(cc->sendingDicts().size(), 4u);
  EXPECT_EQ(cc->emailNames().size(), 4u);
  // Three calls added 2 + 1 + 1 recipients and gave four messages: one per recipient, not one per
  // call.
  EXPECT_EQ(recorder.lines, Lines(4, "change Cc:"));

  cc->setContent(std::nullopt);
  EXPECT_EQ(cc->emails().size(), 4u) << "nothing leaves the recipients alone";
  cc->setContent("e@v.com, f@u.com");
  EXPECT_EQ(cc->emails(), (Lines{"e@v.com", "f@u.com"}));

  cc->setEnabled(false);
  EXPECT_FALSE(cc->contactField()->isEditable());
  cc->setEnabled(true);
  EXPECT_TRUE(cc->contactField()->isEditable());
}

TEST_F(RecipientFieldsTest, TabAndShiftTabMoveOnAndOtherCommandsReachTheTokenView) {
  cc->setContent("a@x.com, b@y.com");
  ASSERT_TRUE(window->makeFirstResponder(cc->contactField().get()));
  press(*window, kui::keycode::kTab, "\t");
  EXPECT_EQ(window->firstResponder(), bcc->contactField().get());
  press(*window, kui::keycode::kTab, "\x19", kui::kShiftKeyMask);
  EXPECT_EQ(window->firstResponder(), cc->contactField().get());
  EXPECT_EQ(tokenText(*cc->contactField()), "[a@x.com][b@y.com]^") << "no tab typed, the caret at the end";

  window->sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kLeftArrowCharacter));
  EXPECT_EQ(tokenText(*cc->contactField()), "[a@x.com]^[b@y.com]");
  // False means that the field did not handle the command, which leaves it to the token view.
  EXPECT_FALSE(cc->doCommandBySelector(*cc->contactField(), "moveLeft"));
  EXPECT_FALSE(cc->doCommandBySelector(*cc->contactField(), "insertNewline"));
}

// What stands for a window's undo manager at the end of the chain.
class UndoCatcher : public kui::Responder {
 public:
  UndoCatcher() {
    handleAction("undo", [this](kui::Responder*) { lines.push_back("undo"); });
    handleAction("redo", [this](kui::Responder*) { lines.push_back("redo"); });
  }
  Lines lines;
};

TEST_F(RecipientFieldsTest, UndoAndRedoNeverLeaveTheRecipients) {
  UndoCatcher windowUndo;
  // The catcher sits behind the window in the responder chain, so it records just those commands
  // that nothing before it took.
  window->setNextResponder(&windowUndo);
  kui::Application& app = kui::Application::shared();
  app.setKeyWindow(window);
  cc->setContent("a@x.com, b@y.com");
  ASSERT_TRUE(window->makeFirstResponder(cc->contactField().get()));
  for (const std::string action : {"undo", "redo"}) {
    kui::UserInterfaceItem item{action, 0, std::nullopt};
    // Both names are tried three ways: the menu's check, an action sent without a target, and a
    // key binding run by the token view. If either of the last two got past the field, the catcher
    // would have a line for it.
    EXPECT_FALSE(app.validate(item)) << action << " shows disabled";
    app.sendAction(action, nullptr, nullptr);  // the menu item or its key equivalent
    cc->contactField()->doCommandBySelector(action);  // a key bound to the command
  }
  // A responder that is not a recipient field still reaches the window's.
  ASSERT_TRUE(window->makeFirstResponder(window.get()));
  // The chain now starts at the window, so the action goes on to the catcher. This is the one line
  // expected below, and it shows that the catcher could be reached.
  app.sendAction("undo", nullptr, nullptr);
  // The shared application outlives the window, and the window outlives the local catcher, so both
  // links are taken down here.
  app.setKeyWindow(nullptr);
  window->setNextResponder(nullptr);
  EXPECT_EQ(windowUndo.lines, (Lines{"undo"}));
  EXPECT_EQ(tokenText(*cc->contactField()), "^[a@x.com][b@y.com]") << "the recipients untouched";
}

TEST_F(RecipientFieldsTest, TheCaretLeavingTheTextAsksForTheExtraFields) {
  to->addEmailAddress("a@x.com");
  recorder.lines.clear();
  ASSERT_TRUE(window->makeFirstResponder(to->contactField().get()));
  window->sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kDownArrowCharacter));
  // The caret goes to the very start, with nothing selected, so that Up has nowhere to go within
  // the text.
  to->contactField()->setSelectedRange({0, 0});
  window->sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kUpArrowCharacter));
  EXPECT_EQ(recorder.lines, (Lines{"show To:", "hide To:"}));
}

TEST_F(RecipientFieldsTest, TheToFieldCollapsesIntoTheSummaryOfEveryRecipient) {
  EXPECT_FALSE(to->collapsed());
  EXPECT_EQ(to->displayField(), to->contactField());
  to->collapse();
  EXPECT_FALSE(to->collapsed()) << "no summary to show yet";

  auto summary = std::make_shared<CollapsedToField>();
  for (const std::shared_ptr<KTContactField>& field : fields()) summary->addSourceField(field->contactField());
  to->setCollapsedField(summary);
  to->addContact(contact("Ann Lee", "ann@x.com"));
  bcc->addEmailAddress("bob@y.com");

  to->collapse();
  EXPECT_TRUE(to->collapsed());
  EXPECT_EQ(to->displayField(), summary);
  EXPECT_EQ(summary->superview(), to.get());
  // Only one of the two views is in the field at a time. The token view is taken out but kept
  // alive, which is why its tokens are there again after uncollapse.
  EXPECT_EQ(to->contactField()->superview(), nullptr);
  window->contentView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(summary->frame(), Rect(50, 0, 350, 25)) << "in the token view's place, with its constraints";
  // The expected text comes from the same function at the same 350 width: Ann from To, then Bob
  // from Bcc. Cc is empty and adds nothing.
  const std::string all = kestrun::KestrunUtilsString::generateCommaSeparatedNamesForPeople(
                              {to->contactDicts()[0], bcc->contactDicts()[0]}, false, 0,
                              CollapsedToField::defaultFont(), 350)
                              .stringValue;
  EXPECT_EQ(summary->stringValue(), all) << "rebuilt by the layout pass";

  // Counted while folded and compared twice: after a second collapse, and after two uncollapses.
  // Swapping the views must leave the number unchanged, or constraints would pile up with repeated
  // folding.
  const size_t constraints = to->constraints().size();
  to->collapse();
  EXPECT_TRUE(to->collapsed());
  EXPECT_EQ(to->constraints().size(), constraints) << "the second collapse changes nothing";

  to->uncollapse();
  EXPECT_FALSE(to->collapsed());
  EXPECT_EQ(to->contactField()->superview(), to.get());
  EXPECT_EQ(tokenText(*to->contactField()), "[Ann Lee <ann@x.com>]^") << "the tokens kept while hidden";
  to->uncollapse();
  EXPECT_EQ(to->constraints().size(), constraints);
  window->contentView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(to->contactField()->frame(), Rect(50, 0, 350, 25));
}

TEST_F(RecipientFieldsTest, ACollapsedToFieldWithoutRecipientsShowsTheEmptyListText) {
  auto summary = std::make_shared<CollapsedToField>();
  for (const std::shared_ptr<KTContactField>& field : fields()) summary->addSourceField(field->contactField());
  to->setCollapsedField(summary);
  // A text put in beforehand shows that the layout pass writes the empty-list text instead of
  // leaving what was there.
  summary->setStringValue("stale");
  // Folding needs a summary field but no recipients.
  to->collapse();
  window->contentView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(summary->stringValue(), kestrun::KestrunUtilsString::generateCommaSeparatedNamesForPeople(
                                         {}, false, 0, CollapsedToField::defaultFont(), 350)
                                         .stringValue);
}

}  // namespace
}  // namespace kestrun_test
