// The typography of the application's own views: every font they draw with, the four paragraph
// styles and the ready-made text attribute sets of the compose, contact, preferences and welcome
// texts.
//
// Every font is of the family "Helvetica Neue" with a weight on the font manager's 0-15 scale and
// its trait masks (unbold, bold, italic); which face draws it is the text backend's business. Each
// accessor fills one process-wide slot on its first call and returns the same object ever after.
// sidebarBoldFont is the same font as sidebarRegularFont (not bold); actionSheetTitleDefaultFont
// is h3's, kept in a slot of its own.
//
// Main thread, like every view.
#pragma once

#include <cstdint>

#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/font.h"

namespace kestrun {

class PellavineFont {
 public:
  static const kui::Font& h1();
  static const kui::Font& h2();
  static const kui::Font& h3();
  static const kui::Font& p();
  static const kui::Font& pBold();
  static const kui::Font& inboxZeroFont();
  static const kui::Font& inboxThreadCountFont();
  static const kui::Font& inboxAutoSwipeParticipantFont();
  static const kui::Font& inboxAutoSwipeTitleFont();
  static const kui::Font& sidebarRegularFont();
  static const kui::Font& sidebarBoldFont();
  static const kui::Font& emailCollapsedHeaderHighlightFont();
  static const kui::Font& emailCollapsedHeaderDefaultFont();
  static const kui::Font& emailExpandedHeaderDefaultFont();
  static const kui::Font& emailBodyDefaultFont();
  static const kui::Font& emailBodyBoldFont();
  static const kui::Font& emailBodyItalicFont();
  static const kui::Font& composerSubjectFont();
  static const kui::Font& composerTitleFont();
  static const kui::Font& composerLabelFont();
  static const kui::Font& composerTokenCellFont();
  static const kui::Font& titleFont();
  static const kui::Font& authTitleFont();
  static const kui::Font& authBoldFont();
  static const kui::Font& authMediumFont();
  static const kui::Font& authRegularFont();
  static const kui::Font& roundedButtonFont();
  static const kui::Font& autoSwipeInThreadSuggestionFont();
  static const kui::Font& autoSwipePickerTitleDefaultFont();
  static const kui::Font& actionSheetButtonDefaultFont();
  static const kui::Font& actionSheetTitleDefaultFont();
  static const kui::Font& hotkeyOverlaySearchFieldFont();
};

class PellavineParagraphStyle {
 public:
  // Line spacing 5.
  static const kui::ParagraphStyle& emailDefaultParagraphStyle();
  // Line spacing 5, every line 25 points high.
  static const kui::ParagraphStyle& contactTokenParagraphStyle();
  // Centred.
  static const kui::ParagraphStyle& centeredStyle();
  // One line, truncated at its tail.
  static const kui::ParagraphStyle& unwrappedStyle();
};

// Text attribute sets.
class KestrunTextAttributes {
 public:
  // A new set, not cached: the font, the default paragraph style with the alignment, the colour.
  static kui::TextAttributes dictionaryWithFont(const kui::Font& font, kui::TextAlignment alignment,
                                                const kui::Color& color);

  static const kui::TextAttributes& emailBodyAttributes();
  static const kui::TextAttributes& contactTokenAttrs();
  static const kui::TextAttributes& composerSubjectPlaceholderAttrs();
  static const kui::TextAttributes& contactDropdownNameAttrs();
  static const kui::TextAttributes& contactDropdownEmailAttrs();
  static const kui::TextAttributes& preferencesPlaceHolderAttrs();
  static const kui::TextAttributes& welcomePlaceHolderAttrs();
  static const kui::TextAttributes& welcomeTitleAttrs();
};

}  // namespace kestrun
