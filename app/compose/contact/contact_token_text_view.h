// The editable text of a recipient field (To, Cc, Bcc): every recipient is a token, one U+FFFC
// character drawn by its ContactTokenCell (contact_token_cell.h), and what the user is still
// typing stays plain text between them. The field wrapper (KTContactField) is its delegate.
//
// Runs: a text run is a stretch of plain characters between tokens (or before the first, or after
// the last). The run at the cursor is the one that holds the character before the insertion point
// (the first character's when the insertion point is at 0); directly after a token, or in an empty
// field, it is empty.
//
// Tokenising: after every edit by typing, pasting or a command, the run at the cursor is read with
// its line breaks as commas; everything up to its last comma becomes tokens in place and the rest
// stays typed. Pieces between commas (and line breaks) are parsed one by one: "Name <address>"
// gives a token titled Name (no name when nothing stands before the angle brackets); any other
// non-blank piece is taken whole, trimmed, as an address. Only commas and line breaks split;
// semicolons and spaces do not, and no address is checked here (the compose view checks them when
// it sends). Committing the run (Return, leaving the field, a paste that holds an "@", setContent)
// parses all of it and appends its tokens at the end of the text, with the caret after them.
// Leaving the field also turns the text of the other runs into tokens in place, so that text the
// caret left behind is sent too. White space is Unicode's (the no-break space of a pasted web page
// is trimmed like a space).
//
// Completion: while the run at the cursor is not empty, the view keeps a contact dropdown
// (ContactDropdownWindowController) looking the run up; it closes it when the run empties, on
// Escape, when the dropdown's query finds nothing, after a suggestion is taken, and when the caret
// moves to another run without an edit (arrows, a click). Down and Up go to the dropdown while it
// is open; Return and leaving the field take its highlighted contact in place of the run. A
// dropdown that shows no highlighted contact yet (its query not answered) takes nothing: the typed
// text is committed instead, so no typed address is lost.
//
// Keys: Space is ignored while the run at the cursor is empty (no leading space before a
// recipient). Return without a dropdown commits the run, and with nothing to commit moves the
// keyboard to the next key view. Down at the end of the text and Up at its start, without a
// dropdown, go to the field wrapper (the superview's moveDown and moveUp actions). Backspace and
// Delete take a token in one stroke; a click on a token selects it (outlined blue).
//
// Undo: edits join the undo manager the delegate gives (the compose view's), else the view's own.
// With no step to undo or redo, the view still takes the Undo and Redo actions (doing nothing, their
// menu items disabled) so that they never reach an undo manager further up the responder chain,
// such as a window's, whose last step is not an edit of the message.
//
// Look: the text is set in the token font with the token paragraph style (lines 25 high, 5
// apart), every line's baseline 17 below its top (KSFixedBaselineTypesetter), whatever tokens
// it holds. The kit draws the view while it is edited (tokens have no native form). Selected
// plain characters show the desktop's selection colour one by one (temporary background colours)
// and selected tokens their highlighted outline; the kit's own selection highlight stays clear.
// Copy writes the selection as text: each token as "Name <address>" (or the address or name
// alone), typed text trimmed, joined by ", ".
//
// Sizing: the intrinsic size is that of the text laid out at preferredMaxLayoutWidth (the view's
// width when 0; none when that is 0 too), kept until the text or the width changes; layout() keeps
// the preferred width at the view's width, so the field grows downward as tokens wrap.
//
// Ownership: the view owns its dropdown, which holds the view as its (unowned) delegate until the
// view closes it; the text owns the tokens' cells, which hold the view weakly as their target.
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/people_text.h"
#include "app/bridge/record_values.h"
#include "app/bridge/shared_values.h"
#include "app/compose/contact/contact_dropdown_window_controller.h"
#include "app/compose/contact/contact_token_cell.h"
#include "app/compose/fields/contact_dicts_source.h"
#include "ui/kit/text_view.h"

namespace kestrun {

class ContactTokenTextView : public kui::TextView,
                             public ContactDropdownWindowControllerDelegate,
                             public ContactTokenCellTarget,
                             public ContactDictsSource {
 public:
  // Every line's baseline, from its top.
  static constexpr double kBaseline = 17;

  ContactTokenTextView() : ContactTokenTextView(kui::Rect()) {}
  explicit ContactTokenTextView(const kui::Rect& frame);
  ~ContactTokenTextView() override;

  // Adding recipients: each new token goes in at the start of the selection, with the caret after
  // it, and the delegate hears textDidChange. Nothing is added for nothing.
  void addContact(const std::optional<Contact>& contact);
  // The name is left out when empty, so the token shows the address; one without an address adds
  // nothing.
  void addEmailName(const std::optional<EmailName>& emailName);
  // A token whose address and name are both the text; "" adds nothing.
  void addEmail(const std::string& email);
  // Replaces the whole text with `content` (a comma-separated list of recipients) and commits it;
  // the delegate hears textDidChange. Both close the dropdown: the run it looked up is gone.
  void setContent(const std::string& content);
  void removeAllTokens();

  // The recipients, one per token in text order; typed text not yet a token is left out.
  std::vector<std::string> emails() const;
  PeopleList contactDicts() const override;
  std::vector<jsonette::Json> sendingDicts() const;
  std::vector<EmailName> emailNames() const;
  bool hasToken() const;

  // Selects the token's one character (the action of every token's click).
  void selectToken(ContactTokenCell& cell) override;
  // Deletes the token as the user would.
  void removeToken(ContactTokenCell& cell);
  // The empty selection at 0.
  void unselectTokens();

  // The run at the cursor (UTF-16), its text; deleting it; its text as the completion query.
  kui::TextRange contiguousRangeContaingCursor() const;
  std::string contiguousStringContaingCursor() const;
  void deleteContiguousStringContainingCursor();
  std::string currentQueryString() const { return contiguousStringContaingCursor(); }
  // Turns the run at the cursor into tokens appended at the end; false when the run is empty.
  bool commitEmailAddressTextIfValid();
  // Turns every run into tokens in its place (blank runs go); false when there is none.
  bool commitTextBetweenTokens();
  // The tokens of the recipients in `text`, in order.
  kui::AttributedText parseEmailAddressesToTokens(const std::string& text);

  // Looks the run at the cursor up in the dropdown, opening it first when there is none.
  void lookupContact();
  void closeAndReleaseDropdown();
  // Null while no dropdown is open.
  const std::shared_ptr<ContactDropdownWindowController>& activeDropdown() const { return activeDropdown_; }
  // Takes the dropdown's highlighted contact in place of the run at the cursor; with none
  // highlighted, closes the dropdown and commits the run.
  void dropdownDidSelectContact() override;
  void dropdownNeedsDismissal() override { closeAndReleaseDropdown(); }

  // The standard actions this view takes over (reached from their keys).
  void insertNewline();
  void cancelOperation() { closeAndReleaseDropdown(); }
  void moveDown();
  void moveUp();

  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width);

  // The caret goes to the end of the text.
  bool becomeFirstResponder() override;
  // Takes the highlighted suggestion or commits the run, turns the other runs into tokens in place,
  // leaves no token selected, then resigns.
  bool resignFirstResponder() override;
  bool keyDown(const kui::Event& event) override;
  kui::Size intrinsicContentSize() const override;
  void layout() override;

 protected:
  bool performTextCommand(const std::string& command) override;
  void didChangeText() override;
  void selectionDidChange(kui::TextRange oldRange) override;
  bool writeSelectionToPasteboard() override;
  bool readSelectionFromPasteboard() override;

 private:
  // The run at the cursor in bytes.
  kui::TextRange runBytesAtCursor() const;
  // The token character of a new cell, in the token font and paragraph style, targeting this view.
  kui::AttributedText tokenString(std::shared_ptr<ContactTokenCell> cell);
  void insertToken(std::shared_ptr<ContactTokenCell> cell);
  // The byte offset of the cell's character; none when the text does not hold it.
  std::optional<size_t> byteOffsetOf(const ContactTokenCell& cell) const;
  // Each token's cell, in text order.
  std::vector<std::shared_ptr<ContactTokenCell>> tokens() const;
  // Highlights the tokens and colours the plain characters of a UTF-16 range, or undoes that.
  void markSelection(kui::TextRange range, bool selected);

  kui::Color defaultSelectionBackgroundColor_;
  std::shared_ptr<ContactDropdownWindowController> activeDropdown_;
  // The run the dropdown last looked up (bytes) and the text's version then.
  kui::TextRange lookedUpRun_;
  uint64_t lookedUpVersion_ = 0;
  double preferredMaxLayoutWidth_ = 0;
  // The intrinsic size of a text that is not empty, kept until the text, the width or the
  // measurer changes (layout asks for it several times a pass, and 200 tokens lay out slowly).
  struct KeptSize {
    uint64_t version;
    double width;
    std::shared_ptr<const kui::TextMeasurer> measurer;
    kui::Size size;
  };
  mutable std::optional<KeptSize> keptSize_;
};

}  // namespace kestrun
