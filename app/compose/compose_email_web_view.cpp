#include "app/compose/compose_email_web_view.h"

#include <utility>

#include "ui/kit/app_services.h"
#include "ui/kit/event.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/log.h"
#include "ui/kit/window.h"

namespace kestrun {

ComposeEmailWebView::ComposeEmailWebView(LinkDialogView::LinkFinder linkFinder)
    : linkFinder_(std::move(linkFinder)) {
  kui::WebView::Configuration configuration;
  configuration.javaScriptEnabled = false;  // only our scripts run, in their own world
  // Quoted or forwarded content loads remote pictures: they leave no cookie, storage or cache
  // behind for a later page to send.
  configuration.ephemeral = true;
  webView_ = kui::WebView::make(configuration);
  webView_->setEditable(true);
  webView_->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewHeightSizable);
  addSubview(webView_);
  handleAction("insertList:", [this](kui::Responder* sender) { insertList(sender); });
  handleAction("insertBullet:", [this](kui::Responder* sender) { insertBullet(sender); });
  handleAction("pasteAndRetainStyle:", [this](kui::Responder* sender) { pasteAndRetainStyle(sender); });
}

ComposeEmailWebView::~ComposeEmailWebView() {
  if (linkDialogView_) linkDialogView_->setDelegate(nullptr);
  endLinkSheet();
}

void ComposeEmailWebView::resizeSubviewsWithOldSize(kui::Size /*oldSize*/) { webView_->setFrame(bounds()); }

void ComposeEmailWebView::viewWillMoveToWindow(kui::Window* window) {
  if (dialogWindow_ && dialogWindow_->sheetParent() != window) endLinkSheet();
}

void ComposeEmailWebView::endLinkSheet() {
  if (!dialogWindow_) return;
  kui::Window* parent = dialogWindow_->sheetParent();
  if (!parent) return;
  // A window in its destructor lets go of its sheet itself, and can no longer be asked to; the
  // sheet, which lives on with this view, leaves the screen by itself.
  if (parent->weak_from_this().expired()) {
    dialogWindow_->orderOut();
    return;
  }
  dialogWindow_->end(kui::kModalResponseCancel);
}

std::weak_ptr<ComposeEmailWebView> ComposeEmailWebView::weakSelf() {
  return std::static_pointer_cast<ComposeEmailWebView>(shared_from_this());
}

void ComposeEmailWebView::callPage(const std::string& function, const jsonette::Json::array& args) {
  std::string script = function + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) script += ", ";
    script += args[i].dump();
  }
  webView_->evaluate(script + ")", kScriptWorld, nullptr);
}

void ComposeEmailWebView::askAboutSelection(bool forList,
                                            std::function<void(ComposeEmailWebView&, const EditorSelection&)> act) {
  std::weak_ptr<ComposeEmailWebView> weak = weakSelf();
  webView_->evaluate(std::string("kestrunEditor.selectionInfo(") + (forList ? "true" : "false") + ")", kScriptWorld,
                     [weak, act = std::move(act)](const kui::WebResult& result) {
                       std::shared_ptr<ComposeEmailWebView> self = weak.lock();
                       if (!self) return;
                       if (!result.ok()) {
                         kui::Log::warning("The compose page did not answer about its selection");
                         return;
                       }
                       act(*self, EditorSelection::fromJSON(result.value));
                     });
}

// Keys.

namespace {

// Drops the last UTF-8 character of `text`, when there is one: a code point, so an accent typed
// as its own combining mark goes alone, where the page would take the whole cluster.
void dropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((last & 0xc0) != 0x80) return;  // not a continuation byte: the character's first
  }
}

}  // namespace

void ComposeEmailWebView::holdTyping() {
  holdingTyping_ = true;
  if (kui::Window* window = this->window()) window->makeFirstResponder(this);
}

std::string ComposeEmailWebView::takeHeldText() { return std::exchange(heldText_, ""); }

void ComposeEmailWebView::stopHoldingTyping() {
  holdingTyping_ = false;
  kui::Window* window = this->window();
  if (window && window->firstResponder() == this) window->makeFirstResponder(webView_.get());
}

kui::View* ComposeEmailWebView::hitTest(kui::Point point) {
  kui::View* hit = kui::View::hitTest(point);
  return holdingTyping_ && hit == webView_.get() ? this : hit;
}

bool ComposeEmailWebView::holdKey(const kui::Event& event) {
  const kui::KeyBinding binding = kui::keyBindingForEvent(event);
  if (!binding.command) {
    heldText_ += binding.text;
  } else if (*binding.command == "deleteBackward") {
    dropLastCharacter(heldText_);
  } else if (*binding.command == "insertNewline") {
    heldText_ += '\n';
  } else if (*binding.command == "insertTab" || *binding.command == "insertBacktab") {
    // The keyboard goes along the window's loop from the editor, the text typed so far staying
    // held for the page.
    if (kui::Window* window = this->window()) {
      if (*binding.command == "insertTab") {
        window->selectNextKeyView(webView_.get());
      } else {
        window->selectPreviousKeyView(webView_.get());
      }
    }
  } else if (*binding.command == "cancelOperation") {
    return false;  // the window's, as when the page declines it
  }
  return true;
}

bool ComposeEmailWebView::keyDown(const kui::Event& event) {
  if (holdingTyping_) return holdKey(event);
  if (event.keyCode == kLinkKeyCode && (event.modifierFlags & kui::kCommandKeyMask) != 0) {
    askAboutSelection(false, [](ComposeEmailWebView& self, const EditorSelection& selection) {
      self.showLinkDialog(selection);
    });
  }
  return true;  // every other key that reaches the view itself is dropped
}

void ComposeEmailWebView::showLinkDialog(const EditorSelection& selection) {
  if (!selection.sameContainer) {
    kui::AppServices::shared()->beep();
    return;
  }
  kui::Window* parent = window();
  if (!parent || parent->attachedSheet()) return;
  if (!linkDialogView_) {
    linkDialogView_ = std::make_shared<LinkDialogView>(linkFinder_);
    linkDialogView_->setDelegate(this);
    dialogWindow_ = std::make_shared<kui::Sheet>(linkDialogView_->fittingSize());
    dialogWindow_->setBackgroundColor(kui::Color::white());
    dialogWindow_->setContentView(linkDialogView_);
  }
  linkSelection_ = selection;
  if (selection.isLink) linkDialogView_->urlTextField()->setStringValue(selection.href);
  dialogWindow_->begin(*parent, [](int64_t) {});
}

void ComposeEmailWebView::dialogOkHandler() {
  if (dialogWindow_) dialogWindow_->end(kui::kModalResponseOK);
  const std::string typed = linkDialogView_->urlTextField()->stringValue();
  const std::string address = linkAddressForText(typed);
  if (linkSelection_.isLink) {
    callPage("kestrunEditor.setLinkAddress", {address});
    return;
  }
  const std::string& text = linkSelection_.collapsed ? typed : linkSelection_.text;
  callPage("kestrunEditor.insertHTML", {linkMarkup(address, text)});
  linkDialogView_->urlTextField()->setStringValue("");
}

void ComposeEmailWebView::dialogCancelHandler() {
  if (dialogWindow_) dialogWindow_->end(kui::kModalResponseCancel);
  linkDialogView_->urlTextField()->setStringValue("");
}

// Lists.

void ComposeEmailWebView::insertList(kui::Responder* /*sender*/) { insertHtmlList(kNumberedList); }

void ComposeEmailWebView::insertBullet(kui::Responder* /*sender*/) { insertHtmlList(kBulletedList); }

void ComposeEmailWebView::insertHtmlList(int32_t kind) {
  askAboutSelection(true, [kind](ComposeEmailWebView& self, const EditorSelection& selection) {
    kui::Log::info("Range: same container " + std::string(selection.sameContainer ? "yes" : "no") +
                   ", text length " + std::to_string(selection.text.size()));
    std::vector<std::string> items = listItems(selection);
    if (items.empty()) return;
    std::string markup;
    for (const std::string& item : items) markup += item;
    self.callPage("insertList", {markup, kind});
  });
}

// Paste and drops.

void ComposeEmailWebView::pasteAndRetainStyle(kui::Responder* sender) {
  kui::DragPayload clipboard = kui::AppServices::shared()->clipboard();
  if (clipboard.html) {
    callPage("kestrunEditor.pasteHTML", {*clipboard.html});
  } else if (delegate_) {
    delegate_->handlePasteRetain(sender);
  }
}

bool ComposeEmailWebView::performDragOperation(const kui::DraggingInfo& info) {
  if (info.source != nullptr) return true;  // from inside the program: taken, nothing happens
  if (!delegate_) return true;
  if (!info.payload.filePaths.empty()) {
    delegate_->populateComposeViewWithAttachmentFilenames(info.payload.filePaths);
    return true;
  }
  if (!info.payload.urls.empty()) {
    delegate_->populateComposeViewWithImageUrls(info.payload.urls);
    return true;
  }
  return delegate_->handlePaste(info.payload, true);
}

}  // namespace kestrun
