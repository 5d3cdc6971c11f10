// The compose view's bottom bar and its subject field, headless, with the bundle's pictures as
// built: what each button reports to a recording delegate (the compose view's stand-in), Escape,
// the layout by constraints and on resize, the drawing, and the subject's line breaks.
#include "app/compose/compose_view_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/compose/compose_view_subject_field.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::ComposeViewControls;
using kestrun::ComposeViewSubjectField;
using kestrun::KTButton;

// What the compose view would hear.
class RecordingControlsDelegate : public kestrun::ComposeViewControlsDelegate {
 public:
  void dismissComposeViewHandler() override { heard.push_back("dismiss"); }
  void sendEmailHandler() override { heard.push_back("send"); }
  void fileChooserHandler() override { heard.push_back("attach"); }
  std::vector<std::string> heard;
};

class ComposeControlsTest : public ::testing::Test {
 protected:
  ComposeControlsTest() {
    kui::TextMeasurer::setCurrent(nullptr);
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  }
  ~ComposeControlsTest() override { kui::Bundle::setMain(nullptr); }

  std::shared_ptr<ComposeViewControls> newBar(bool showDismissButton) {
    auto bar = std::make_shared<ComposeViewControls>(kui::Rect(), showDismissButton);
    bar->setDelegate(&delegate_);
    return bar;
  }

  RecordingControlsDelegate delegate_;
};

TEST_F(ComposeControlsTest, TheButtonsShowTheirPicturesAndReportToTheDelegate) {
  auto bar = newBar(true);
  EXPECT_FALSE(bar->isFlipped());
  EXPECT_FALSE(bar->translatesAutoresizingMaskIntoConstraints());
  ASSERT_EQ(bar->subviews().size(), 3u);
  EXPECT_EQ(bar->subviews()[0], bar->sendButton());
  EXPECT_EQ(bar->subviews()[1], bar->attachButton());
  EXPECT_EQ(bar->subviews()[2], bar->dismissButton());

  struct Case {
    KTButton* button;
    std::string image;
    std::string alternateImage;
    kui::Size size;
    std::string heard;
  };
  for (const Case& c : {Case{bar->sendButton().get(), "button_send", "button_send_active", {80, 32}, "send"},
                        Case{bar->attachButton().get(), "attachment", "", {32, 32}, "attach"},
                        Case{bar->dismissButton().get(), "button_discard", "button_discard_active", {32, 32},
                             "dismiss"}}) {
    SCOPED_TRACE(c.image);
    EXPECT_EQ(c.button->image().name, c.image);
    EXPECT_EQ(c.button->alternateImage().name, c.alternateImage);
    EXPECT_EQ(c.button->frame().size, c.size);
    EXPECT_FALSE(c.button->translatesAutoresizingMaskIntoConstraints());
    delegate_.heard.clear();
    c.button->performClick();
    EXPECT_EQ(delegate_.heard, std::vector<std::string>{c.heard});
  }
  EXPECT_EQ(bar->dismissButton()->keyEquivalent(), "\x1b");
  EXPECT_EQ(bar->dismissButton()->keyEquivalentModifierMask(), 0u);

  // Without a delegate a click tells nobody.
  bar->setDelegate(nullptr);
  delegate_.heard.clear();
  bar->sendButton()->performClick();
  EXPECT_TRUE(delegate_.heard.empty());
}

TEST_F(ComposeControlsTest, EnabledForSendIsTheSendButtons) {
  auto bar = newBar(true);
  EXPECT_TRUE(bar->isEnabledForSend());
  bar->setEnabledForSend(false);
  EXPECT_FALSE(bar->sendButton()->isEnabled());
  EXPECT_FALSE(bar->isEnabledForSend());
  bar->sendButton()->performClick();
  EXPECT_TRUE(delegate_.heard.empty()) << "a compose view not ready to send hears no click";
  bar->setEnabledForSend(true);
  EXPECT_TRUE(bar->isEnabledForSend());
}

// Escape, typed in the subject field, goes up the chain unclaimed and then clicks the discard
// button as its key equivalent: the compose view's discard path. A bar without it ignores Escape.
TEST_F(ComposeControlsTest, EscapeDiscardsOnlyWithADiscardButton) {
  for (bool showDismissButton : {true, false}) {
    SCOPED_TRACE(showDismissButton);
    delegate_.heard.clear();
    auto window = std::make_shared<kui::Window>(kui::Size{500, 300});
    auto subject = std::make_shared<ComposeViewSubjectField>();
    auto bar = newBar(showDismissButton);
    window->contentView()->addSubview(subject);
    window->contentView()->addSubview(bar);
    ASSERT_TRUE(window->makeFirstResponder(subject.get()));
    window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
    EXPECT_EQ(delegate_.heard, showDismissButton ? std::vector<std::string>{"dismiss"} : std::vector<std::string>{});
  }
}

TEST_F(ComposeControlsTest, TheConstraintsPlaceTheButtonsAtTheBarsEdges) {
  auto bar = newBar(true);
  bar->installConstraints();
  EXPECT_EQ(bar->fittingSize().height, 16 + 32 + 16);
  bar->setFrame({0, 0, 400, 64});
  bar->layoutSubtreeIfNeeded();
  EXPECT_EQ(bar->attachButton()->frame(), kui::Rect(4, 16, 32, 32));
  EXPECT_EQ(bar->sendButton()->frame(), kui::Rect(400 - 4 - 80, 16, 80, 32));
  // Its right end over the send picture's clear strip, its centre on send's.
  EXPECT_EQ(bar->dismissButton()->frame(), kui::Rect(316 + 16 - 32, 16, 32, 32));
}

TEST_F(ComposeControlsTest, ABarWithoutTheDiscardButtonHasNoViewOrConstraintForIt) {
  auto bar = newBar(false);
  EXPECT_FALSE(bar->dismissButton());
  EXPECT_EQ(bar->subviews(), (std::vector<std::shared_ptr<kui::View>>{bar->sendButton(), bar->attachButton()}));
  bar->installConstraints();
  for (const kui::ConstraintRef& constraint : bar->constraints()) {
    for (const kui::View* item : {constraint->firstItem(), constraint->secondItem()}) {
      EXPECT_TRUE(item == nullptr || item == bar.get() || item == bar->sendButton().get() ||
                  item == bar->attachButton().get())
          << *constraint;
    }
  }
  auto full = newBar(true);
  full->installConstraints();
  EXPECT_EQ(full->constraints().size(), bar->constraints().size() + 2);

  bar->setFrame({0, 0, 400, 64});
  bar->layoutSubtreeIfNeeded();
  EXPECT_EQ(bar->attachButton()->frame(), kui::Rect(4, 16, 32, 32));
  EXPECT_EQ(bar->sendButton()->frame(), kui::Rect(316, 16, 80, 32));
}

// Before the next layout pass a resize puts the buttons where the bar's own placement says, from
// its bottom edge: attach 20 up, send and discard 16 up, send at the right edge, discard 8 left
// of it.
TEST_F(ComposeControlsTest, AResizePlacesTheButtonsFromTheBottomEdge) {
  auto bar = newBar(true);
  bar->setFrame({0, 0, 400, 70});
  EXPECT_EQ(bar->attachButton()->frame(), kui::Rect(4, 70 - 20 - 32, 32, 32));
  EXPECT_EQ(bar->sendButton()->frame(), kui::Rect(320, 70 - 16 - 32, 80, 32));
  EXPECT_EQ(bar->dismissButton()->frame(), kui::Rect(320 - 32 - 8, 70 - 16 - 32, 32, 32));
}

TEST_F(ComposeControlsTest, TheBarDrawsOnlyItsTopSeparator) {
  auto bar = newBar(true);
  bar->setFrame({0, 0, 400, 64});
  kui::RecordingDrawContext context;
  bar->drawRect(context, bar->bounds());
  kui::RecordingDrawContext expected;
  expected.setFillColor(kestrun::PellavineColor::kestrunLightGrayColor());
  // The bar draws from its bottom edge up: its top line is the last point of its height.
  expected.fillRect({0, 63, 400, 1});
  EXPECT_EQ(context.operations(), expected.operations());
}

TEST_F(ComposeControlsTest, TheSubjectFieldsLook) {
  ComposeViewSubjectField subject;
  EXPECT_FALSE(subject.isBordered());
  EXPECT_FALSE(subject.isBezeled());
  EXPECT_FALSE(subject.drawsBackground());
  EXPECT_FALSE(subject.translatesAutoresizingMaskIntoConstraints());
  EXPECT_TRUE(subject.isEditable());
  EXPECT_EQ(subject.font(), kestrun::PellavineFont::composerSubjectFont());
  EXPECT_EQ(subject.textColor(), kestrun::PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(subject.placeholderAttributedString(),
            kui::AttributedText("Subject", kestrun::KestrunTextAttributes::composerSubjectPlaceholderAttrs()));
}

// What the subject's delegate (the compose view) sees of each change.
class RecordingSubjectDelegate : public kui::TextFieldDelegate {
 public:
  void controlTextDidChange(kui::TextField& field) override { heard.push_back(field.stringValue()); }
  std::vector<std::string> heard;
};

TEST_F(ComposeControlsTest, LinesPastedOrTypedIntoTheSubjectBecomeOneLine) {
  struct Case {
    std::string pasted;
    std::string subject;
  };
  for (const Case& c : {Case{"Lunch\non Friday", "Re: Lunch on Friday"}, Case{"a\r\nb", "Re: a b"},
                        Case{"a\rb\n", "Re: a b "}, Case{"\n\n", "Re:   "}, Case{"plain", "Re: plain"}}) {
    SCOPED_TRACE(c.pasted);
    // Outlives the field that points at it.
    RecordingSubjectDelegate delegate;
    auto window = std::make_shared<kui::Window>(kui::Size{500, 300});
    auto subject = std::make_shared<ComposeViewSubjectField>();
    subject->setDelegate(&delegate);
    subject->setStringValue("Re: ");
    window->contentView()->addSubview(subject);
    ASSERT_TRUE(window->makeFirstResponder(subject.get()));
    subject->setSelectedRange({4, 0});

    kui::DragPayload clipboard;
    clipboard.text = c.pasted;
    kui::AppServices::shared()->setClipboard(clipboard);
    ASSERT_TRUE(subject->doCommandBySelector("paste"));
    EXPECT_EQ(subject->stringValue(), c.subject);
    EXPECT_EQ(delegate.heard, std::vector<std::string>{c.subject}) << "the delegate hears one line";

    // Typed or handed over by the native editor, the same.
    subject->setSelectedRange({0, subject->stringValue().size()});
    subject->insertText(c.pasted);
    EXPECT_EQ(subject->stringValue(), c.subject.substr(4));
  }
}

}  // namespace
}  // namespace kestrun_test
