// ComposeEmailWebView: the view in which the body of a message is written, the compose page in
// an engine web view that fills it. The compose view loads the page and talks to its scripts
// through the script bridge (web_view_bridge.h). The engine view has a network session of its own,
// ephemeral, as a body page's: what a quoted e-mail's remote content sets (cookies, storage, cache)
// goes with the view, and no later page sends it. This view adds the editor's own commands:
//
// - Command-K (key code 40): the insert-link sheet (link_dialog_view.h) over the editor's window.
//   The page is asked once about the selection; a selection across two nodes beeps instead. The
//   field shows the address of the link around the selection's end. OK gives the typed text its
//   address (linkAddressForText) and either rewrites that link's address or puts a new link over
//   the selection, reading the selected text, or the typed text for a caret; the new link empties
//   the field. Cancel ends the sheet and empties the field. The sheet ends with the editor: when
//   the editor leaves the sheet's window or goes, so no sheet is left over a window without it.
// - insertList (numbered, kind 0) and insertBullet (kind 1): the page is asked about the selection
//   (grown to its line when in one node) and insertList(items, kind) is called with the items of
//   listItems, when there are any. Every key event but Command-K that reaches this view is dropped,
//   except while it holds the typing (below).
// - Typing ahead of the page: a page that has not loaded has no editor to type into, and declines
//   what is typed, so keys that come while the page loads would be lost; a compose window is
//   typed into as it opens, before its page is there. While it holds the typing, this view takes
//   the keyboard itself, a click on the page included, and keeps the text typed through the kit's
//   key bindings: Return keeps a line break, Backspace takes back the last code point kept, Tab
//   moves the keyboard along the window's loop, Escape goes on to the window, other commands do
//   nothing. The owner takes the text (takeHeldText) for the page or, when the page is lost, for
//   the draft. The kit has no input method context: composed input (dead keys, CJK) arrives only
//   as the characters of its key events.
// - pasteAndRetainStyle: HTML on the clipboard goes into the page with its style (the page still
//   drops scripts, event attributes, forms, frames and objects), the caret after it; without HTML
//   the delegate pastes (handlePasteRetain).
// - Drops from other programs (performDragOperation): files and URLs go to the delegate to be
//   attached or inserted, anything else to its paste, cleaned; a drag from inside the program is
//   taken and ignored.
//
// Every call into the page is a script of the world "kestrun" whose arguments are JSON values, so
// no text of the message becomes script. The page's answers come asynchronously; each command acts
// in its answer.
//
// Ownership: made with std::make_shared by the compose view, which owns it. The delegate is not
// owned; the compose view clears it before it goes. The view owns its engine web view and, from the
// first Command-K, the sheet and its dialog, kept for the later ones. Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/compose/compose_editor_text.h"
#include "app/compose/link_dialog_view.h"
#include "app/controls/script_world.h"
#include "ui/kit/drag.h"
#include "ui/kit/sheet.h"
#include "ui/kit/view.h"
#include "ui/kit/web_view.h"

namespace kestrun {

class ComposeEmailWebViewDelegate {
 public:
  // Files were dropped on the editor (absolute paths); the compose view attaches them.
  virtual void populateComposeViewWithAttachmentFilenames(const std::vector<std::string>& /*paths*/) {}
  // URLs were dropped.
  virtual void populateComposeViewWithImageUrls(const std::vector<std::string>& /*urls*/) {}
  // Pastes the pasteboard's content into the body, cleaned when `sanitize`; whether it was taken.
  virtual bool handlePaste(const kui::DragPayload& /*pasteboard*/, bool /*sanitize*/) { return false; }
  // Pastes keeping the style, for a clipboard without HTML.
  virtual void handlePasteRetain(kui::Responder* /*sender*/) {}

 protected:
  ~ComposeEmailWebViewDelegate() = default;
};

class ComposeEmailWebView : public kui::View, private LinkDialogViewDelegate {
 public:
  static constexpr uint16_t kLinkKeyCode = 40;  // K
  // The list kinds of insertHtmlList.
  static constexpr int32_t kNumberedList = 0;
  static constexpr int32_t kBulletedList = 1;

  // `linkFinder` decides whether the link dialog's field holds a link.
  explicit ComposeEmailWebView(LinkDialogView::LinkFinder linkFinder);
  ~ComposeEmailWebView() override;

  // The engine's view, filling this one.
  kui::WebView& webView() const { return *webView_; }

  // Keys come from the engine's view, the first responder while the user writes, which passes on
  // what the page does not take.
  bool keyDown(const kui::Event& event) override;
  // Takes the keyboard, and the typing, for the page, which cannot take it yet (see above).
  void holdTyping();
  bool isHoldingTyping() const { return holdingTyping_; }
  // The text kept so far, UTF-8, which the view then no longer holds.
  std::string takeHeldText();
  // Stops holding; the keyboard, when this view has it, goes to the engine's view. The text kept
  // stays for takeHeldText.
  void stopHoldingTyping();
  // While it holds the typing the view can be the first responder, in place of the engine's view.
  bool acceptsFirstResponder() const override { return holdingTyping_; }
  // While it holds the typing, a click on the page is on this view, which keeps the keyboard.
  kui::View* hitTest(kui::Point point) override;
  void resizeSubviewsWithOldSize(kui::Size oldSize) override;
  void viewWillMoveToWindow(kui::Window* window) override;

  void insertList(kui::Responder* sender);
  void insertBullet(kui::Responder* sender);
  void insertHtmlList(int32_t kind);
  void pasteAndRetainStyle(kui::Responder* sender);
  // A drop from another program onto the editor; whether it was taken.
  bool performDragOperation(const kui::DraggingInfo& info);

  ComposeEmailWebViewDelegate* composeWebviewDelegate() const { return delegate_; }
  void setComposeWebviewDelegate(ComposeEmailWebViewDelegate* delegate) { delegate_ = delegate; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // The link sheet and its dialog; null before the first Command-K that opened them.
  const std::shared_ptr<kui::Sheet>& dialogWindow() const { return dialogWindow_; }
  const std::shared_ptr<LinkDialogView>& linkDialogView() const { return linkDialogView_; }

  // LinkDialogViewDelegate.
  void dialogOkHandler() override;
  void dialogCancelHandler() override;

 private:
  // A key while holding the typing; whether it was taken.
  bool holdKey(const kui::Event& event);
  // Asks the page about the selection once; `act` runs with its answer, unless this view has gone.
  void askAboutSelection(bool forList, std::function<void(ComposeEmailWebView&, const EditorSelection&)> act);
  void showLinkDialog(const EditorSelection& selection);
  // Ends the link sheet, when it is shown over a window that is not itself going.
  void endLinkSheet();
  // Evaluates a page function with JSON arguments in the world "kestrun".
  void callPage(const std::string& function, const jsonette::Json::array& args);
  std::weak_ptr<ComposeEmailWebView> weakSelf();

  std::shared_ptr<kui::WebView> webView_;
  LinkDialogView::LinkFinder linkFinder_;
  std::shared_ptr<kui::Sheet> dialogWindow_;
  std::shared_ptr<LinkDialogView> linkDialogView_;
  EditorSelection linkSelection_;  // the page's answer for the sheet on show
  ComposeEmailWebViewDelegate* delegate_ = nullptr;
  bool enabled_ = true;
  bool holdingTyping_ = false;
  std::string heldText_;  // typed while holding, UTF-8
};

}  // namespace kestrun
