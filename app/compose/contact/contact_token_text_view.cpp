#include "app/compose/contact/contact_token_text_view.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/controls/fixed_baseline_typesetter.h"
#include "app/controls/string_helpers.h"
#include "app/controls/typography.h"
#include "ui/kit/app_services.h"
#include "ui/kit/constraint.h"
#include "ui/kit/event.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/utf16.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

// U+FFFC, the character of every token.
constexpr std::string_view kTokenCharacter = "\xEF\xBF\xBC";

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// "Name <address>" with anything around it blank: the name (nothing when blank) and the address.
// The name runs to the first "<", the address from there to a ">" that only blanks follow.
struct NamedAddress {
  std::optional<std::string> name;
  std::string address;
};

std::optional<NamedAddress> namedAddress(const std::string& piece) {
  const std::string trimmed = trimmedOfWhiteSpaceAndLineBreaks(piece);
  if (trimmed.empty() || trimmed.back() != '>') return std::nullopt;
  size_t open = trimmed.find('<');
  size_t close = trimmed.size() - 1;
  if (open == std::string::npos || open + 1 >= close) return std::nullopt;
  std::string name = trimmedOfWhiteSpaceAndLineBreaks(trimmed.substr(0, open));
  return NamedAddress{name.empty() ? std::nullopt : std::optional<std::string>(name),
                      trimmed.substr(open + 1, close - open - 1)};
}

}  // namespace

ContactTokenTextView::ContactTokenTextView(const kui::Rect& frame) : kui::TextView(frame) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setUsesNativeEditor(false);
  setFont(PellavineFont::composerTokenCellFont());
  setDefaultParagraphStyle(PellavineParagraphStyle::contactTokenParagraphStyle());
  // Selected characters are coloured one by one (selectionDidChange); the view's own highlight
  // stays clear.
  defaultSelectionBackgroundColor_ = selectedTextBackground();
  setSelectedTextBackground(kui::Color::clear());
  setAllowsUndo(true);
  auto typesetter = std::make_shared<KSFixedBaselineTypesetter>();
  typesetter->setBaseline(kBaseline);
  setTypesetter(std::move(typesetter));
  // With no step of the message's to undo, Undo and Redo stop here: further up the chain a
  // window's undo manager would undo the last triage action in place of the user's edit.
  handleAction("undo", [](kui::Responder*) {});
  handleAction("redo", [](kui::Responder*) {});
}

ContactTokenTextView::~ContactTokenTextView() { closeAndReleaseDropdown(); }

// --- Adding recipients. ---

kui::AttributedText ContactTokenTextView::tokenString(std::shared_ptr<ContactTokenCell> cell) {
  cell->setTarget(std::dynamic_pointer_cast<ContactTokenCellTarget>(weak_from_this().lock()));
  kui::AttributedText token = kui::AttributedText::attachmentWithCell(std::move(cell));
  kui::TextAttributes style;
  style.font = PellavineFont::composerTokenCellFont();
  style.paragraphStyle = PellavineParagraphStyle::contactTokenParagraphStyle();
  token.addAttributes({0, token.length()}, style);
  return token;
}

void ContactTokenTextView::insertToken(std::shared_ptr<ContactTokenCell> cell) {
  // The caret leaves the run the dropdown looked up: Return must not put its suggestion there.
  closeAndReleaseDropdown();
  size_t at = selectedRange().location;
  replaceCharactersInRange({at, 0}, tokenString(std::move(cell)));
  // The caret follows the token, so that recipients added one after another keep their order.
  setSelectedRange({at + 1, 0});
  if (delegate() != nullptr) delegate()->textDidChange(*this);
}

void ContactTokenTextView::addContact(const std::optional<Contact>& contact) {
  if (contact) insertToken(std::make_shared<ContactTokenCell>(*contact));
}

void ContactTokenTextView::addEmailName(const std::optional<EmailName>& emailName) {
  if (!emailName) return;
  std::optional<std::string> address = emailName->address();
  if (address) insertToken(std::make_shared<ContactTokenCell>(*address, emailName->name()));
}

void ContactTokenTextView::addEmail(const std::string& email) {
  if (!email.empty()) insertToken(std::make_shared<ContactTokenCell>(email, email));
}

void ContactTokenTextView::setContent(const std::string& content) {
  // What the dropdown looked up is about to go; a suggestion left open would be taken by the next
  // Return or by leaving the field, adding a recipient nobody picked.
  closeAndReleaseDropdown();
  setString(content);
  commitEmailAddressTextIfValid();
  if (delegate() != nullptr) delegate()->textDidChange(*this);
}

void ContactTokenTextView::removeAllTokens() {
  closeAndReleaseDropdown();
  setString("");
  invalidateIntrinsicContentSize();
}

// --- Reading recipients. ---

std::vector<std::shared_ptr<ContactTokenCell>> ContactTokenTextView::tokens() const {
  std::vector<std::shared_ptr<ContactTokenCell>> found;
  for (const kui::TextRun& run : attributedString().runs()) {
    if (!run.attributes.attachment) continue;
    if (auto cell = std::dynamic_pointer_cast<ContactTokenCell>(run.attributes.attachment->cell)) {
      found.push_back(std::move(cell));
    }
  }
  return found;
}

std::vector<std::string> ContactTokenTextView::emails() const {
  std::vector<std::string> values;
  for (const auto& cell : tokens()) values.push_back(cell->emailAddress());
  return values;
}

PeopleList ContactTokenTextView::contactDicts() const {
  PeopleList values;
  for (const auto& cell : tokens()) values.push_back(cell->contactDict());
  return values;
}

std::vector<jsonette::Json> ContactTokenTextView::sendingDicts() const {
  std::vector<jsonette::Json> values;
  for (const auto& cell : tokens()) values.push_back(cell->sendingDict());
  return values;
}

std::vector<EmailName> ContactTokenTextView::emailNames() const {
  std::vector<EmailName> values;
  for (const auto& cell : tokens()) values.push_back(cell->emailName());
  return values;
}

bool ContactTokenTextView::hasToken() const {
  const std::vector<kui::TextRun>& runs = attributedString().runs();
  return std::any_of(runs.begin(), runs.end(), [](const kui::TextRun& run) { return run.attributes.attachment; });
}

// --- Token selection and removal. ---

std::optional<size_t> ContactTokenTextView::byteOffsetOf(const ContactTokenCell& cell) const {
  for (const kui::TextRun& run : attributedString().runs()) {
    if (run.attributes.attachment && run.attributes.attachment->cell.get() == &cell) return run.range.location;
  }
  return std::nullopt;
}

void ContactTokenTextView::selectToken(ContactTokenCell& cell) {
  std::optional<size_t> byte = byteOffsetOf(cell);
  if (!byte) return;
  std::optional<kui::TextRange> units = kui::Utf16Map(string()).utf16Range({*byte, kTokenCharacter.size()});
  if (units) setSelectedRange(*units);
}

void ContactTokenTextView::removeToken(ContactTokenCell& cell) {
  if (!byteOffsetOf(cell)) return;
  selectToken(cell);
  doCommandBySelector("deleteBackward");
}

void ContactTokenTextView::unselectTokens() { setSelectedRange({0, 0}); }

// --- The run at the cursor. ---

kui::TextRange ContactTokenTextView::runBytesAtCursor() const {
  const std::string& text = string();
  size_t caret = std::min(kui::Utf16Map(text).utf8Offset(insertionPoint()).value_or(text.size()), text.size());
  // The character before the caret (the first one at 0).
  size_t p = caret;
  if (p > 0) {
    --p;
    while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
  }
  for (size_t start = 0;;) {
    size_t token = text.find(kTokenCharacter, start);
    size_t end = token == std::string::npos ? text.size() : token;
    if (p >= start && p < end) return {start, end - start};
    if (token == std::string::npos || token > p) return {0, 0};
    start = token + kTokenCharacter.size();
  }
}

kui::TextRange ContactTokenTextView::contiguousRangeContaingCursor() const {
  return kui::Utf16Map(string()).utf16Range(runBytesAtCursor()).value_or(kui::TextRange{});
}

std::string ContactTokenTextView::contiguousStringContaingCursor() const {
  kui::TextRange run = runBytesAtCursor();
  return string().substr(run.location, run.length);
}

void ContactTokenTextView::deleteContiguousStringContainingCursor() {
  replaceCharactersInRange(contiguousRangeContaingCursor(), kui::AttributedText());
}


kui::AttributedText ContactTokenTextView::parseEmailAddressesToTokens(const std::string& text) {
  kui::AttributedText tokens;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != ',' && !isLineBreak(text[end])) ++end;
    std::string piece = text.substr(start, end - start);
    if (std::optional<NamedAddress> named = namedAddress(piece)) {
      tokens.append(tokenString(std::make_shared<ContactTokenCell>(named->address, named->name)));
    } else if (std::string address = trimmedOfWhiteSpaceAndLineBreaks(piece); !address.empty()) {
      tokens.append(tokenString(std::make_shared<ContactTokenCell>(address, std::nullopt)));
    }
    start = end + 1;
  }
  return tokens;
}

bool ContactTokenTextView::commitEmailAddressTextIfValid() {
  kui::TextRange run = contiguousRangeContaingCursor();
  if (run.length == 0) return false;
  std::string typed = contiguousStringContaingCursor();
  replaceCharactersInRange(run, kui::AttributedText());
  kui::AttributedText tokens = parseEmailAddressesToTokens(typed);
  size_t end = kui::utf16Length(string());
  replaceCharactersInRange({end, 0}, tokens);
  // The caret follows the new recipients; the run is gone, and with it what the dropdown looked up.
  setSelectedRange({kui::utf16Length(string()), 0});
  closeAndReleaseDropdown();
  kui::TextView::didChangeText();
  return true;
}

bool ContactTokenTextView::commitTextBetweenTokens() {
  const std::string text = string();
  std::vector<kui::TextRange> runs;
  for (size_t start = 0;;) {
    size_t token = text.find(kTokenCharacter, start);
    size_t end = token == std::string::npos ? text.size() : token;
    if (end > start) runs.push_back({start, end - start});
    if (token == std::string::npos) break;
    start = token + kTokenCharacter.size();
  }
  if (runs.empty()) return false;
  // From the last run back, so that the earlier runs' offsets still hold.
  kui::Utf16Map map(text);
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    std::optional<kui::TextRange> units = map.utf16Range(*run);
    if (units) replaceCharactersInRange(*units, parseEmailAddressesToTokens(text.substr(run->location, run->length)));
  }
  kui::TextView::didChangeText();
  return true;
}

// --- Completion. ---

void ContactTokenTextView::lookupContact() {
  if (!activeDropdown_) {
    activeDropdown_ = ContactDropdownWindowController::create();
    activeDropdown_->setDelegate(this);
    activeDropdown_->attachToView(shared_from_this());
  }
  lookedUpRun_ = runBytesAtCursor();
  lookedUpVersion_ = textVersion();
  activeDropdown_->lookup(currentQueryString());
}

void ContactTokenTextView::closeAndReleaseDropdown() {
  if (!activeDropdown_) return;
  std::shared_ptr<ContactDropdownWindowController> dropdown = std::move(activeDropdown_);
  dropdown->close();
  dropdown->setDelegate(nullptr);
}

void ContactTokenTextView::dropdownDidSelectContact() {
  std::optional<Contact> contact = activeDropdown_ ? activeDropdown_->currentlySelectedContact() : std::nullopt;
  if (!contact) {
    // Nothing highlighted yet: the typed text is kept as recipients rather than lost.
    closeAndReleaseDropdown();
    commitEmailAddressTextIfValid();
    return;
  }
  deleteContiguousStringContainingCursor();
  addContact(contact);
  didChangeText();
}

// --- Editing. ---

void ContactTokenTextView::didChangeText() {
  kui::TextRange run = runBytesAtCursor();
  std::string typed = string().substr(run.location, run.length);
  std::replace_if(typed.begin(), typed.end(), isLineBreak, ',');
  size_t comma = typed.rfind(',');
  if (comma != std::string::npos) {
    kui::AttributedText tokens = parseEmailAddressesToTokens(typed.substr(0, comma));
    std::optional<kui::TextRange> units = kui::Utf16Map(string()).utf16Range({run.location, comma + 1});
    if (units) replaceCharactersInRange(*units, tokens);
  }
  // Restyled before the lookup, which keeps the text's version.
  setFont(PellavineFont::composerTokenCellFont());
  if (runBytesAtCursor().length > 0) {
    lookupContact();
  } else {
    closeAndReleaseDropdown();
  }
  kui::TextView::didChangeText();
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

bool ContactTokenTextView::keyDown(const kui::Event& event) {
  // No leading space before a recipient.
  if (event.characters == " " && runBytesAtCursor().length == 0) return true;
  return kui::TextView::keyDown(event);
}

bool ContactTokenTextView::performTextCommand(const std::string& command) {
  if (command == "insertNewline") {
    insertNewline();
  } else if (command == "cancelOperation") {
    cancelOperation();
  } else if (command == "moveDown") {
    moveDown();
  } else if (command == "moveUp") {
    moveUp();
  } else {
    return kui::TextView::performTextCommand(command);
  }
  return true;
}

void ContactTokenTextView::insertNewline() {
  if (activeDropdown_) {
    dropdownDidSelectContact();
  } else if (!commitEmailAddressTextIfValid() && window() != nullptr) {
    window()->selectNextKeyView(this);
  }
}

void ContactTokenTextView::moveDown() {
  if (activeDropdown_) {
    activeDropdown_->moveDown();
  } else if (insertionPoint() == kui::utf16Length(string())) {
    if (superview() != nullptr) superview()->tryToPerform("moveDown", this);
  } else {
    kui::TextView::performTextCommand("moveDown");
  }
}

void ContactTokenTextView::moveUp() {
  if (activeDropdown_) {
    activeDropdown_->moveUp();
  } else if (insertionPoint() == 0) {
    if (superview() != nullptr) superview()->tryToPerform("moveUp", this);
  } else {
    kui::TextView::performTextCommand("moveUp");
  }
}

// --- Focus. ---

bool ContactTokenTextView::becomeFirstResponder() {
  setSelectedRange({kui::utf16Length(string()), 0});
  return kui::TextView::becomeFirstResponder();
}

bool ContactTokenTextView::resignFirstResponder() {
  if (activeDropdown_) {
    dropdownDidSelectContact();
  } else {
    commitEmailAddressTextIfValid();
  }
  // Text the caret left behind in other runs is not lost either.
  commitTextBetweenTokens();
  unselectTokens();
  return kui::TextView::resignFirstResponder();
}

// --- Selection, copy and paste. ---

void ContactTokenTextView::markSelection(kui::TextRange range, bool selected) {
  if (range.length == 0) return;
  const std::string& text = string();
  kui::Utf16Map map(text);
  const size_t end = std::min(range.end(), map.utf16Length());
  for (size_t unit = range.location; unit < end;) {
    const size_t at = map.utf8Offset(unit).value_or(text.size());
    const char32_t c = kui::firstCodePoint(std::string_view(text).substr(at));
    const size_t units = c > 0xFFFF ? 2 : 1;
    std::shared_ptr<kui::TextAttachmentCell> cell;
    if (c == kui::AttributedText::kAttachmentCharacter) {
      if (const auto& attachment = attributedString().attributesAt(at).attachment) cell = attachment->cell;
    }
    if (cell) {
      cell->highlight(selected, kui::Rect(), nullptr);
    } else if (selected) {
      addTemporaryBackgroundColor({unit, units}, defaultSelectionBackgroundColor_);
    } else {
      removeTemporaryBackgroundColor({unit, units});
    }
    unit += units;
  }
}

void ContactTokenTextView::selectionDidChange(kui::TextRange oldRange) {
  markSelection(oldRange, false);
  markSelection(selectedRange(), true);
  // The caret went to other text without an edit (an arrow key, a click): the suggestion was for
  // the run it left, and Return would put it in place of this one. An edit moves the caret before
  // didChangeText looks the run up again, and changes the version.
  if (activeDropdown_ && textVersion() == lookedUpVersion_ && runBytesAtCursor() != lookedUpRun_) {
    closeAndReleaseDropdown();
  }
}

bool ContactTokenTextView::writeSelectionToPasteboard() {
  std::optional<kui::TextRange> selection = kui::Utf16Map(string()).utf8Range(selectedRange());
  if (!selection || selection->length == 0) return false;
  std::string joined;
  auto join = [&joined](const std::string& part) {
    std::string trimmed = trimmedOfWhiteSpaceAndLineBreaks(part);
    if (trimmed.empty()) return;
    if (!joined.empty()) joined += ", ";
    joined += trimmed;
  };
  // Plain text splits only at tokens: its runs also end where its attributes change (text typed
  // after a token is styled unlike text typed after other text).
  std::string typed;
  const kui::AttributedText selected = attributedString().substring(*selection);
  for (const kui::TextRun& run : selected.runs()) {
    if (!run.attributes.attachment) {
      typed += selected.text().substr(run.range.location, run.range.length);
      continue;
    }
    join(typed);
    typed.clear();
    if (auto cell = std::dynamic_pointer_cast<ContactTokenCell>(run.attributes.attachment->cell)) {
      join(cell->description());
    }
  }
  join(typed);
  kui::DragPayload payload;
  payload.text = joined;
  kui::AppServices::shared()->setClipboard(payload);
  return true;
}

bool ContactTokenTextView::readSelectionFromPasteboard() {
  if (!kui::TextView::readSelectionFromPasteboard()) return false;
  if (contiguousStringContaingCursor().find('@') != std::string::npos) commitEmailAddressTextIfValid();
  return true;
}

// --- Layout. ---

void ContactTokenTextView::setPreferredMaxLayoutWidth(double width) {
  preferredMaxLayoutWidth_ = width;
  invalidateIntrinsicContentSize();
}

kui::Size ContactTokenTextView::intrinsicContentSize() const {
  double width = preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : bounds().width();
  if (width <= 0) return {kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric};
  kui::TextLayoutOptions options;
  options.width = width;
  const kui::AttributedText& text = attributedString();
  std::shared_ptr<const kui::TextMeasurer> measurer = kui::TextMeasurer::current();
  // An empty text still has the line the caret stands on.
  if (text.isEmpty()) return measurer->layout(kui::AttributedText(" ", typingAttributes()), options).size;
  if (!keptSize_ || keptSize_->version != textVersion() || keptSize_->width != width || keptSize_->measurer != measurer) {
    kui::Size size = measurer->layout(text, options).size;
    keptSize_ = KeptSize{textVersion(), width, std::move(measurer), size};
  }
  return keptSize_->size;
}

void ContactTokenTextView::layout() {
  // Only a new width asks for a new size: asking every time would lay the field out for ever.
  if (frame().width() != preferredMaxLayoutWidth_) setPreferredMaxLayoutWidth(frame().width());
  kui::TextView::layout();
}

}  // namespace kestrun
