#include "app/compose/compose_view_subject_field.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {

ComposeViewSubjectField::ComposeViewSubjectField(const kui::Rect& frame) : kui::TextField(frame) {
  setBordered(false);
  setBezeled(false);
  setFont(PellavineFont::composerSubjectFont());
  setTextColor(PellavineColor::kestrunDarkestGrayColor());
  setPlaceholderAttributedString(
      kui::AttributedText("Subject", KestrunTextAttributes::composerSubjectPlaceholderAttrs()));
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setDrawsBackground(false);
}

std::string ComposeViewSubjectField::joinedLines(const std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the "\n" stands for both
    joined.push_back(text[i] == '\n' || text[i] == '\r' ? ' ' : text[i]);
  }
  return joined;
}

// Every change of the text by the user arrives here (typing, paste, the native editor), so the
// breaks go before the field's own change handling tells anyone.
void ComposeViewSubjectField::insertText(const std::string& text) { kui::TextField::insertText(joinedLines(text)); }

}  // namespace kestrun
