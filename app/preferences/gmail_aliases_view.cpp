#include "app/preferences/gmail_aliases_view.h"

#include <functional>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/kt_button.h"
#include "app/controls/named_images.h"
#include "app/controls/string_helpers.h"
#include "app/controls/typography.h"
#include "app/preferences/preferences_alert.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

std::string aliasLabel(int64_t number) { return "Alias " + std::to_string(number); }

// Makes the field the window's first responder as soon as the row is in a window, when the row is
// built with `focused` to call once that is done. Only the row's opening asks for it: a rebuild on a
// refresh must not take the keyboard from wherever the user is typing.
class NewAliasCellView : public SubTableCellView {
 public:
  NewAliasCellView(std::shared_ptr<KTEditableLabel> field, std::function<void()> focused)
      : field_(std::move(field)), focused_(std::move(focused)) {}
  void viewDidMoveToWindow() override {
    SubTableCellView::viewDidMoveToWindow();
    if (!focused_ || window() == nullptr || !window()->makeFirstResponder(field_.get())) return;
    std::function<void()> focused = std::move(focused_);
    focused_ = nullptr;
    focused();
  }

 private:
  std::shared_ptr<KTEditableLabel> field_;
  std::function<void()> focused_;
};

}  // namespace

std::shared_ptr<GmailAliasesView> GmailAliasesView::create(const std::string& emailAccountID,
                                                           std::optional<std::vector<EmailAccount>> aliases) {
  auto view = std::make_shared<GmailAliasesView>(
      emailAccountID, aliases ? std::move(*aliases) : LibKestrun::allSecondaryEmailAccountsForPrimaryAccountID(emailAccountID));
  view->tableView_->reloadData();
  return view;
}

GmailAliasesView::GmailAliasesView(std::string emailAccountID, std::vector<EmailAccount> aliases)
    : emailAccountID_(std::move(emailAccountID)),
      aliases_(std::move(aliases)),
      tableView_(std::make_shared<SubTableView>()),
      tableScrollView_(std::make_shared<KSScrollView>()),
      separator_(std::make_shared<KTSeparatorView>()),
      addAliasesButton_(std::make_shared<KTLinkButton>()) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  separator_->setTranslatesAutoresizingMaskIntoConstraints(false);
  installSubTable(*this, tableView_, tableScrollView_, separator_);
  addAliasesButton_->fillTitle("Add Alias");
  addAliasesButton_->setTarget(this);
  addAliasesButton_->setAction("addAliasButtonHandler");
  handleAction("addAliasButtonHandler", [this](kui::Responder* sender) { addAliasButtonHandler(sender); });
  handleAction("doneButtonHandler", [this](kui::Responder* sender) { doneButtonHandler(sender); });
  handleAction("deleteButtonHandler", [this](kui::Responder* sender) { deleteButtonHandler(sender); });
}

GmailAliasesView::~GmailAliasesView() {
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
}

int64_t GmailAliasesView::lastRow() const {
  const auto n = static_cast<int64_t>(aliases_.size());
  return hasNewAliasRow_ ? n + 1 : n;
}

int64_t GmailAliasesView::rowForSender(kui::Responder* sender) const {
  const auto* view = dynamic_cast<const kui::View*>(sender);
  return view ? tableView_->rowForView(view) : -1;
}

void GmailAliasesView::announceHeight() {
  invalidateIntrinsicContentSize();
  if (auto delegate = delegate_.lock()) delegate->gmailAliasesViewHeightUpdated(intrinsicContentSize().height);
}

int64_t GmailAliasesView::numberOfRowsInTableView(kui::TableView&) { return lastRow() + 1; }

std::shared_ptr<kui::View> GmailAliasesView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                int64_t row) {
  const auto n = static_cast<int64_t>(aliases_.size());
  if (row == 0) {
    auto header = std::make_shared<SubTableCellView>();
    header->fillWithHeaderTitle("Gmail Aliases", addAliasesButton_);
    return header;
  }
  if (row >= 1 && row <= n) {
    auto cell = std::make_shared<SubTableCellView>();
    auto address = std::make_shared<KTLabel>();
    address->setFont(PellavineFont::h3());
    address->setStringValue(aliases_[static_cast<size_t>(row - 1)].emailAddress());
    auto close = std::make_shared<KTButton>();
    if (ImageRef image = PellavineImage::imageNamed("settings_close")) close->setImage(*image);
    close->setTarget(this);
    close->setAction("deleteButtonHandler");
    cell->fillWithLabel(aliasLabel(row), address, close, row != lastRow());
    return cell;
  }
  if (row == n + 1 && hasNewAliasRow_) {
    auto done = std::make_shared<KTLinkButton>();
    done->fillTitle("Done");
    done->setTarget(this);
    done->setAction("doneButtonHandler");
    std::function<void()> focused;
    if (focusNewAliasField_) {
      std::weak_ptr<GmailAliasesView> section = std::static_pointer_cast<GmailAliasesView>(shared_from_this());
      focused = [section] {
        if (auto self = section.lock()) self->focusNewAliasField_ = false;
      };
    }
    auto cell = std::make_shared<NewAliasCellView>(newAliasTextField_, std::move(focused));
    cell->fillWithLabel(aliasLabel(n + 1), newAliasTextField_, done, false);
    return cell;
  }
  return std::make_shared<SubTableCellView>();
}

kui::Size GmailAliasesView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, SubTableView::kRowHeight * static_cast<double>(lastRow() + 1) + kMargins};
}

void GmailAliasesView::setAliases(std::vector<EmailAccount> aliases) {
  aliases_ = std::move(aliases);
  tableView_->reloadData();
  announceHeight();
}

void GmailAliasesView::addAliasButtonHandler(kui::Responder*) {
  // The link is greyed while a row is open; a second press must not open another.
  if (hasNewAliasRow_) return;
  hasNewAliasRow_ = true;
  focusNewAliasField_ = true;
  // One field for the row's life: a rebuild of the row keeps what was typed.
  newAliasTextField_ = std::make_shared<KTEditableLabel>();
  newAliasTextField_->setFont(PellavineFont::h3());
  newAliasTextField_->setPlaceholderAttributedString(
      kui::AttributedText("New Alias", KestrunTextAttributes::preferencesPlaceHolderAttrs()));
  KTLinkButton::disableButton(*addAliasesButton_);
  const auto n = static_cast<int64_t>(aliases_.size());
  if (n > 0) tableView_->reloadDataForRowIndexes(kui::IndexSet(static_cast<size_t>(n)));
  tableView_->insertRowsAtIndexes(kui::IndexSet(static_cast<size_t>(n + 1)), kui::kTableViewAnimationSlideUp);
  announceHeight();
}

void GmailAliasesView::doneButtonHandler(kui::Responder* sender) {
  const int64_t row = rowForSender(sender);
  if (row < 0 || !newAliasTextField_) return;
  if (!LibKestrun::canAddSecondaryToPrimaryAccount(emailAccountID_)) {
    showPreferencesAlert("Maximum Aliases Reached",
          "Kestrun limits you to 10 aliases per email account. Please remove one of your 10 aliases if you'd like "
          "to add a new one.");
    return;
  }
  const std::string address = newAliasTextField_->stringValue();
  if (!stringIsValidEmailAddress(address)) {
    showPreferencesAlert("Invalid Email address", "That is not a valid email address. Please enter it again.");
    return;
  }
  // The core drops its blocks on its own thread, so they hold no view: the answer finds the section
  // weakly, since a rebuild of the editor may have dropped it.
  std::weak_ptr<GmailAliasesView> section = std::static_pointer_cast<GmailAliasesView>(shared_from_this());
  LibKestrun::addAliasForAccount(
      emailAccountID_, address,
      [section](const std::string&) {
        kui::MainQueue::post([section] {
          if (auto self = section.lock()) self->newAliasRowDidClose();
          PVEventLogger::createdAlias();
        });
      },
      [](KSAccountActionErrorType) { kui::MainQueue::post([] { showErrorForAddingOrRemovingAlias(true); }); });
}

void GmailAliasesView::newAliasRowDidClose() {
  if (!hasNewAliasRow_) return;
  hasNewAliasRow_ = false;
  focusNewAliasField_ = false;
  tableView_->removeRowsAtIndexes(kui::IndexSet(aliases_.size() + 1), kui::kTableViewAnimationEffectNone);
  KTLinkButton::enableButton(*addAliasesButton_);
  announceHeight();
}

void GmailAliasesView::deleteButtonHandler(kui::Responder* sender) {
  const int64_t row = rowForSender(sender);
  if (row < 1 || row > static_cast<int64_t>(aliases_.size())) return;
  LibKestrun::removeAliasForAccount(
      emailAccountID_, aliases_[static_cast<size_t>(row - 1)].emailAddress(),
      [](const std::string&) { kui::MainQueue::post([] { PVEventLogger::deletedAlias(); }); },
      [](KSAccountActionErrorType) { kui::MainQueue::post([] { showErrorForAddingOrRemovingAlias(false); }); });
}

void GmailAliasesView::showErrorForAddingOrRemovingAlias(bool adding) {
  if (adding) {
    showPreferencesAlert("Cannot add alias", "There was an error adding the alias. Please try again.");
  } else {
    showPreferencesAlert("Cannot remove alias", "There was an error removing this alias. Please try again.");
  }
}

}  // namespace kestrun
