#include "app/compose/compose_window_title_bar_button.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/event.h"

namespace kestrun {

namespace {
constexpr double kMaximumLineHeightWithSubtitle = 16;
constexpr double kMaximumLineHeightAlone = 24;
}  // namespace

ComposeWindowTitleBarButton::ComposeWindowTitleBarButton(const kui::Rect& frame) : kui::TextField(frame) {
  setBordered(false);
  setBezeled(false);
  setDrawsBackground(false);
  setEditable(false);
  setSelectable(false);
  // Two lines: the title, and under it the sender's address when there is a choice.
  setUsesSingleLineMode(false);
  setMaximumNumberOfLines(2);
}

void ComposeWindowTitleBarButton::updateWithTitle(const std::string& title,
                                                  const std::optional<std::string>& subtitle) {
  kui::ParagraphStyle paragraph;
  paragraph.alignment = kui::TextAlignment::kCenter;
  paragraph.lineSpacing = 0;
  paragraph.maximumLineHeight = subtitle ? kMaximumLineHeightWithSubtitle : kMaximumLineHeightAlone;
  paragraph.lineBreakMode = kui::LineBreakMode::kTruncatingTail;

  kui::TextAttributes titleAttributes;
  titleAttributes.font = PellavineFont::composerTitleFont();
  titleAttributes.foregroundColor = kui::Color::black();
  titleAttributes.paragraphStyle = paragraph;
  kui::AttributedText text(title, titleAttributes);
  if (subtitle) {
    kui::TextAttributes subtitleAttributes;
    subtitleAttributes.font = PellavineFont::p();
    subtitleAttributes.foregroundColor = PellavineColor::kestrunMediumGrayColor();
    subtitleAttributes.paragraphStyle = paragraph;
    text.append("\n", titleAttributes);
    text.append(*subtitle, subtitleAttributes);
  }
  setAttributedStringValue(std::move(text));
}

// The press stays here: passed up the chain it would reach the title bar, which hands a press to
// the window system as a window move, and the mouse up would never come back.
void ComposeWindowTitleBarButton::mouseDown(const kui::Event& event) { lastClicked_ = event.locationInWindow; }

void ComposeWindowTitleBarButton::mouseUp(const kui::Event& event) {
  if (event.locationInWindow == lastClicked_) sendAction();
}

}  // namespace kestrun
