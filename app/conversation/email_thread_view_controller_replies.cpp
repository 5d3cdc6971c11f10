// EmailThreadViewController's replies: the reply, reply-all and forward commands with the choice
// of the e-mail they answer, the inline drafts shown as rows of the conversation, the debounced
// focus of their compose views, and the send command. The header's top comment says how they meet.
#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_cell_view.h"
#include "app/compose/compose_windows_controller.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "app/conversation/compose_window_opener.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/pickers/kt_action_sheet_popover.h"
#include "ui/kit/alert.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

// Whether the e-mail has a sender to answer; if not, says so in an alert with `informative`.
bool senderOrAlert(const Email& email, const std::string& informative) {
  if (email.from()) return true;
  kui::Alert::alertWithMessageText(kui::localized("Unknown Email Address"), kui::localized("OK"), std::nullopt,
                                   std::nullopt, informative)
      ->runModal([](int64_t) {});
  return false;
}

}  // namespace

// --- Commands. ---

void EmailThreadViewController::replyButtonPressed(kui::Responder* /*sender*/) {
  handleReplyActionWithSendType(email_send_type::kReply, *pill_->replyButton());
}

void EmailThreadViewController::replyAllButtonPressed(kui::Responder* /*sender*/) {
  handleReplyActionWithSendType(email_send_type::kReplyAll, *pill_->replyAllButton());
}

void EmailThreadViewController::forwardButtonPressed(kui::Responder* /*sender*/) {
  handleReplyActionWithSendType(email_send_type::kForward, *pill_->forwardButton());
}

void EmailThreadViewController::handleReplyActionWithSendType(int32_t sendType, kui::View& sender) {
  std::string title;
  switch (sendType) {
    case email_send_type::kReply:
      title = "Reply to...";
      break;
    case email_send_type::kReplyAll:
      title = "Reply all to email from...";
      break;
    case email_send_type::kForward:
      title = "Forward email from...";
      break;
    default:
      assert(false && "not a send type of a reply command");
      return;
  }
  replyType_ = ComposeView::composeViewTypeForKSEmailSendType(sendType);
  // The menu validates the commands as disabled without a conversation; sent anyway, they find
  // nothing to answer.
  if (!item_ || !displayedItemID_ || !Api::isInstalled()) return;

  dropActionSheet();
  const std::unordered_set<std::string> opened = openedEmailIDs();
  emailsToReplyFrom_ = Api::emailsToReplyToFromItemID(*displayedItemID_, sendType, visibleEmailIDs(),
                                                      std::vector<std::string>(opened.begin(), opened.end()));
  if (emailsToReplyFrom_->size() == 1) {
    presentComposerWithReplyType(replyType_, emailsToReplyFrom_->front());
    return;
  }

  std::vector<KTActionSheetView::ButtonTitle> buttonTitles;
  for (const Email& email : *emailsToReplyFrom_) {
    const std::optional<Contact> from = email.from();
    buttonTitles.emplace_back(from ? from->fullDisplayName() : std::string());
  }
  kui::TextAttributes titleAttributes;
  titleAttributes.font = PellavineFont::h3();
  titleAttributes.foregroundColor = PellavineColor::kestrunMediumGrayColor();

  auto sheet = std::make_shared<KTActionSheetPopover>();
  sheet->setActionSheetDelegate(this);
  sheet->fillWithTitle(kui::AttributedText(kui::localized(title), titleAttributes), nullptr, buttonTitles,
                       PellavineColor::colorForItemState(item_->state()));
  actionSheet_ = sheet;
  const kui::Point point = sender.convertPointToView({-kSheetOffsetX, 0}, nullptr);
  kui::Window* window = view()->window();
  sheet->presentAtPoint(point, window != nullptr ? window->shared_from_this() : nullptr, kui::PopoverSide::kAbove,
                        kSheetDistance, false, true, false, nullptr);
}

void EmailThreadViewController::presentComposerWithReplyType(ComposeViewType type, const Email& email) {
  if (type == ComposeViewType::kForward) {
    forwardFromEmail(email);
  } else {
    addComposeViewWithReplyType(type, email);
  }
  emailsToReplyFrom_.reset();
}

void EmailThreadViewController::didClickButtonAtIndex(KTActionSheetView& /*actionSheet*/, size_t index) {
  if (!emailsToReplyFrom_ || index >= emailsToReplyFrom_->size()) return;
  const Email email = (*emailsToReplyFrom_)[index];
  presentComposerWithReplyType(replyType_, email);
}

void EmailThreadViewController::replyFromEmail(const Email& email) {
  if (senderOrAlert(email, kui::localized("Cannot reply to an unknown email address")))
    addComposeViewWithReplyType(ComposeViewType::kReply, email);
}

void EmailThreadViewController::replyAllFromEmail(const Email& email) {
  if (senderOrAlert(email, kui::localized("Unknown Email Address")))
    addComposeViewWithReplyType(ComposeViewType::kReplyAll, email);
}

void EmailThreadViewController::forwardFromEmail(const Email& email) {
  if (std::shared_ptr<ComposeWindowOpener> opener = ComposeWindowOpener::current()) {
    opener->createNewComposeWindowWithOptions(static_cast<int32_t>(ComposeViewType::kForward), &email,
                                              std::nullopt, std::nullopt, true);
  }
}

// --- Inline drafts. ---

void EmailThreadViewController::addComposeViewWithReplyType(ComposeViewType type, const Email& email) {
  // The keyboard leaves any compose view: the one to focus takes it when its time comes.
  if (kui::Window* window = tableView_->window()) window->makeFirstResponder(this);
  for (const auto& [draftID, composeView] : composeViewById_) {
    if (composeView->baseEmailID() != email.emailID()) continue;
    composeView->setReplyType(type);
    focusComposeViewASAP(composeView);
    return;
  }
  // The stub's row comes through the live query; its compose view takes the focus when made.
  draftIdToFocus_ = ComposeView::createDraftInReplyTo(&email, type, true).draftId();
}

std::shared_ptr<kui::View> EmailThreadViewController::draftCell(const std::string& draftID, const Draft& draft,
                                                               int64_t row) {
  std::shared_ptr<InlineComposeView> composeView = composeViewById_[draftID];
  if (!composeView) {
    composeView = InlineComposeView::make(kui::Rect(), draft, this);
    composeViewById_[draftID] = composeView;
    if (draftIdToFocus_ == draftID) {
      draftIdToFocus_.reset();
      focusComposeViewASAP(composeView);
    }
  }
  composeView->setRow(row);
  return std::make_shared<ComposeCellView>(kui::Rect(0, 0, view()->bounds().width(), kDraftRowHeight), composeView);
}

void EmailThreadViewController::draftInserted(const ConvoItem& convoItem, int64_t row) {
  if (draftIdToFocus_ == convoItem.convoItemId()) {
    // A delayed perform of the controller, so that another conversation shown meanwhile is not
    // scrolled to this row.
    kui::MainQueue::performAfter(kNewDraftScrollDelay, [this, row] { tableView_->scrollRowToVisible(row); }, this);
  }
  // Made now, wherever the row is, so that the new reply's compose view exists and takes the focus.
  tableView_->viewAtRow(row, true);
}

void EmailThreadViewController::draftUpdated(const ConvoItem& convoItem) {
  const auto found = composeViewById_.find(convoItem.convoItemId());
  if (found == composeViewById_.end()) return;
  InlineComposeView& composeView = *found->second;
  // The user is typing in it: what is on screen stays (it is saved over the newer version later).
  const kui::Window* window = tableView_->window();
  if (window != nullptr && window->isKeyWindow() && KestrunView::hasFirstResponder(composeView)) return;
  std::optional<Draft> draft = convoItem.getDraft();
  const int64_t shownModifiedAt = composeView.draft() ? composeView.draft()->modifiedAt() : 0;
  if (!draft || draft->modifiedAt() == shownModifiedAt) return;
  // The row's height is fixed and the view shows the new draft: a reload would only take the
  // keyboard from it.
  composeView.setDraft(std::move(draft));
  composeView.updateWithNewDraft();
}

void EmailThreadViewController::draftMovingOut(const ConvoItem& convoItem) {
  const auto found = composeViewById_.find(convoItem.convoItemId());
  const kui::Window* window = tableView_->window();
  if (found == composeViewById_.end() || window == nullptr) return;
  auto* responder = dynamic_cast<kui::View*>(window->firstResponder());
  if (responder != nullptr && responder->isDescendantOf(found->second.get())) {
    movingResponder_ = responder->weak_from_this();
    movingDraftID_ = convoItem.convoItemId();
  }
}

void EmailThreadViewController::draftsMoved() {
  const std::shared_ptr<kui::View> responder = std::exchange(movingResponder_, {}).lock();
  const std::string draftID = std::exchange(movingDraftID_, {});
  kui::Window* window = tableView_->window();
  if (!responder || window == nullptr) return;
  // Nothing else took the keyboard meanwhile: the view has it still (its new row is out of sight
  // and not made yet) or lost it to the window in the move.
  const kui::Responder* now = window->firstResponder();
  if (now != responder.get() && now != window) return;
  const std::vector<ConvoItem> items = convoItems();
  const auto moved = std::find_if(items.begin(), items.end(), [&draftID](const ConvoItem& item) {
    return item.convoItemId() == draftID;
  });
  if (moved != items.end()) tableView_->viewAtRow(1 + (moved - items.begin()), true);
  if (responder->window() == window && window->firstResponder() == window) {
    window->makeFirstResponder(responder.get());
  }
}

bool EmailThreadViewController::isShownComposeView(const ComposeView& composeView) const {
  return std::any_of(composeViewById_.begin(), composeViewById_.end(),
                     [&composeView](const auto& entry) { return entry.second.get() == &composeView; });
}

void EmailThreadViewController::forgetComposeView(const ComposeView& composeView) {
  if (composeViewToFocus_.lock().get() == &composeView) {
    focusDebounceTimer_.invalidate();
    composeViewToFocus_.reset();
  }
  for (auto entry = composeViewById_.begin(); entry != composeViewById_.end();) {
    if (entry->second.get() != &composeView) {
      ++entry;
      continue;
    }
    entry->second->setDelegate(nullptr);
    entry = composeViewById_.erase(entry);
  }
}

void EmailThreadViewController::keepReplies() {
  // Saved only into a core that is there, for an account that is still there: the conversation is
  // also torn down when the core goes or the last account is removed.
  if (!Api::isInstalled()) return;
  for (const auto& [draftID, composeView] : composeViewById_) {
    const std::optional<Draft>& draft = composeView->draft();
    const std::optional<std::string> from = draft ? draft->from().address() : std::nullopt;
    if (from && !Api::accountIDForEmailAddress(*from).empty()) composeView->saveDraftIfNeeded();
  }
}

void EmailThreadViewController::dropReplies() {
  keepReplies();
  // A send a view still waits for ends in the view; it no longer concerns this conversation.
  for (const auto& [draftID, composeView] : composeViewById_) composeView->setDelegate(nullptr);
  composeViewById_.clear();
  emailsToReplyFrom_.reset();
  draftIdToFocus_.reset();
  focusDebounceTimer_.invalidate();
  composeViewToFocus_.reset();
  movingResponder_.reset();
  movingDraftID_.clear();
  dropActionSheet();
}

void EmailThreadViewController::dropActionSheet() {
  std::shared_ptr<KTActionSheetPopover> sheet = actionSheet_.lock();
  actionSheet_.reset();
  if (!sheet) return;
  sheet->setActionSheetDelegate(nullptr);
  if (sheet->isOpen()) sheet->dismissPopoverCanceled(true);
}

void EmailThreadViewController::openDraftsOnlyConversation(const std::string& itemID) {
  if (!Api::isInstalled()) return;
  std::optional<Draft> draft = Api::getDraftFromTemporaryItemID(itemID);
  if (!draft) return;
  ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithDraft(std::move(*draft), true);
  pill_->setHidden(true);
}

// --- Focus. ---

void EmailThreadViewController::focusComposeViewASAP(const std::shared_ptr<ComposeView>& composeView) {
  focusDebounceTimer_.invalidate();
  composeViewToFocus_ = composeView;
  focusDebounceTimer_ = kui::Timer::scheduled(kFocusDelay, false, [this] { focusComposeViewASAPTimerFired(); });
}

void EmailThreadViewController::focusComposeViewASAPTimerFired() {
  std::shared_ptr<ComposeView> composeView = std::exchange(composeViewToFocus_, {}).lock();
  if (!composeView) return;
  tableView_->scrollRowToVisible(composeView->row());
  // Owned by the controller: another conversation shown meanwhile cancels it.
  std::weak_ptr<ComposeView> focused = composeView;
  kui::MainQueue::performAfter(
      kFocusDelay,
      [this, focused] {
        // A view let go meanwhile (dismissed, sent, its draft deleted) is not focused.
        std::shared_ptr<ComposeView> view = focused.lock();
        if (view && isShownComposeView(*view)) view->focus();
      },
      this);
}

// --- Compose view delegate. ---

void EmailThreadViewController::emailSent(ComposeView& composeView) {
  forgetComposeView(composeView);
  pill_->setHidden(false);
}

void EmailThreadViewController::dismissComposeView(ComposeView& composeView) {
  // The dictionary may hold the view's only reference (its row is out of the table).
  const std::shared_ptr<kui::View> keep = composeView.weak_from_this().lock();
  forgetComposeView(composeView);
  if (composeView.draft()) {
    if (const std::optional<std::string> draftID = composeView.draft()->draftId()) {
      if (auto found = composeViewById_.find(*draftID); found != composeViewById_.end()) {
        forgetComposeView(*found->second);
      }
    }
    composeView.deleteDraft();
  }
  pill_->setHidden(false);
}

// --- Send command and validation. ---

void EmailThreadViewController::sendForCurrentlyFocusedComposeView(kui::Responder* sender) {
  if (ComposeView* composeView = currentlyFocusedComposeView()) composeView->sendForCurrentlyFocusedComposeView(sender);
}

ComposeView* EmailThreadViewController::currentlyFocusedComposeView() const {
  const kui::Window* window = view() ? view()->window() : nullptr;
  if (window == nullptr || !window->isKeyWindow()) return nullptr;
  for (kui::View* responder = dynamic_cast<kui::View*>(window->firstResponder()); responder != nullptr;
       responder = responder->superview()) {
    if (auto* composeView = dynamic_cast<ComposeView*>(responder)) return composeView;
  }
  return nullptr;
}

bool EmailThreadViewController::validateUserInterfaceItem(kui::UserInterfaceItem& item) {
  if (item.action == ComposeView::kSendAction) {
    ComposeView* composeView = currentlyFocusedComposeView();
    return composeView != nullptr && composeView->validateUserInterfaceItem(item);
  }
  return item_.has_value();
}

}  // namespace kestrun
