// What a recipient token view holds, as one line of text the tests compare: each token in
// brackets ("[Ann Lee <ann@x.com>]", or "[bob]" when the token has no other name than its
// address), typed text as it stands, and "^" at the insertion point when nothing is selected.
// With the keys and the pasting of a user.
#pragma once

#include <string>

#include "app/compose/contact/contact_token_cell.h"
#include "app/compose/contact/contact_token_text_view.h"
#include "ui/kit/app_services.h"
#include "ui/kit/event.h"
#include "ui/kit/utf16.h"
#include "ui/kit/window.h"

namespace kestrun_test {

inline std::string tokenText(const kestrun::ContactTokenTextView& view) {
  const std::string& text = view.string();
  const kui::TextRange selection = view.selectedRange();
  const size_t caret =
      selection.length == 0 ? kui::Utf16Map(text).utf8Offset(selection.location).value_or(text.size()) : std::string::npos;
  const std::string token = kui::utf8Encode(kui::AttributedText::kAttachmentCharacter);
  std::string shown;
  for (size_t at = 0; at <= text.size();) {
    if (at == caret) shown += "^";
    if (at == text.size()) break;
    const auto& attachment = view.attributedString().attributesAt(at).attachment;
    auto cell = attachment ? std::dynamic_pointer_cast<kestrun::ContactTokenCell>(attachment->cell) : nullptr;
    if (cell && text.compare(at, token.size(), token) == 0) {
      const bool named = cell->title() != cell->emailAddress();
      shown += "[" + cell->title() + (named ? " <" + cell->emailAddress() + ">" : "") + "]";
      at += token.size();
    } else {
      shown += text[at++];
    }
  }
  return shown;
}

// Keys as the window gets them.
inline void press(kui::Window& window, uint16_t keyCode, const std::string& characters, uint64_t modifiers = 0) {
  window.sendEvent(kui::Event::key(kui::EventType::kKeyDown, keyCode, characters, modifiers));
  window.sendEvent(kui::Event::key(kui::EventType::kKeyUp, keyCode, characters, modifiers));
}

// One key a character, however many bytes it takes.
inline void type(kui::Window& window, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    press(window, text[at] == ' ' ? kui::keycode::kSpace : 0, text.substr(at, end - at));
    at = end;
  }
}

inline void pressReturn(kui::Window& window) { press(window, kui::keycode::kReturn, "\r"); }

// Puts the text on the clipboard and pastes it with Command-V.
inline void paste(kui::Window& window, const std::string& text) {
  kui::DragPayload payload;
  payload.text = text;
  kui::AppServices::shared()->setClipboard(payload);
  press(window, 9, "v", kui::kCommandKeyMask);
}

}  // namespace kestrun_test
