/*
 * Shows one of two signature editors in a box under two table rows. The check box's state is the
 * switch: refresh() sets it from the core, displayEditSignatureView() reads it and prepares the
 * editor, and showInBox() swaps the views. A click takes the other direction and only writes the
 * mode to the core.
 */
#include "app/preferences/signature_view.h"

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/preferences/signature_reads.h"

namespace kestrun {
namespace {

constexpr char kUseSameSignatureValueChanged[] = "useSameSignatureValueChanged";
constexpr char kResetSignatureHandler[] = "resetSignatureHandler";
constexpr int64_t kRows = 2;

}  // namespace

SignatureView::SignatureView()
    : useSameSignatureCheckbox_(std::make_shared<KTCheckboxButton>()),
      resetButton_(std::make_shared<KTLinkButton>()),
      editSignatureView_(std::make_shared<kui::View>()) {
  // Each action name is used twice, once to register the handler here and once as the control's
  // action below; the two must match for a click to arrive.
  handleAction(kUseSameSignatureValueChanged, [this](kui::Responder* sender) { useSameSignatureValueChanged(sender); });
  handleAction(kResetSignatureHandler, [this](kui::Responder* sender) { resetSignatureHandler(sender); });
  useSameSignatureCheckbox_->setTarget(this);
  useSameSignatureCheckbox_->setAction(kUseSameSignatureValueChanged);
  resetButton_->fillTitle("Reset to Default");
  resetButton_->setTarget(this);
  resetButton_->setAction(kResetSignatureHandler);

  // The box lies along the section's bottom edge, under the two rows, and follows that edge.
  editSignatureView_->setFrame({0, bounds().size.height - kBoxHeight, kBoxWidth, kBoxHeight});
  editSignatureView_->setAutoresizingMask(kui::kViewMinYMargin);
  kui::Layer& layer = editSignatureView_->layer();
  layer.setBackgroundColor(kui::Color::white());
  layer.setBorderWidth(1);
  layer.setBorderColor(PellavineColor::kestrunTransparentBlackColor());
  layer.setCornerRadius(4);
  addSubview(editSignatureView_);

  // The per-account editor must exist before the first displayEditSignatureView(), which puts it
  // in the box when the check box is off. refresh() then reads the stored mode and displays again.
  editSpecificSignatureView_ = std::make_shared<EditSpecificSignatureView>(kui::Rect{0, 0, kBoxWidth, kBoxHeight});
  displayEditSignatureView();
  refresh();
  tableView()->reloadData();
}

// The controls hold a plain pointer to this section but are shared, so they could outlive it;
// clearing the target keeps a late click from reaching a destroyed object.
SignatureView::~SignatureView() {
  useSameSignatureCheckbox_->setTarget(nullptr);
  resetButton_->setTarget(nullptr);
}

void SignatureView::refresh() {
  // Without an installed Api the box is ticked and the core is not asked.
  KTCheckboxButton::setCheckboxState(*useSameSignatureCheckbox_,
                                     !Api::isInstalled() || !LibKestrun::hasAccountSpecificSignatures());
  // The accounts are reloaded in both modes, so the hidden editor is up to date when its mode is
  // shown.
  editSpecificSignatureView_->reloadAccounts();
  displayEditSignatureView();
}

void SignatureView::displayEditSignatureView() {
  if (useSameSignatureCheckbox_->state() != kui::kOnState) {
    // The hidden common editor's text may be stale by the time the box is ticked again: until a
    // new common editor shows the stored text there is no common text to commit.
    cellView_ = nullptr;
    showInBox(editSpecificSignatureView_);
    return;
  }
  // Each showing starts from the stored common signature; text not yet saved is dropped.
  cellView_ = std::make_shared<EditSignatureCellView>(kui::Rect{0, 0, kBoxWidth, kBoxHeight});
  // A commit still reading the page it replaces stores its text first.
  whenSignatureStored("", [weak = std::weak_ptr<EditSignatureCellView>(cellView_)] {
    if (auto cell = weak.lock()) {
      cell->setText(Api::isInstalled() ? LibKestrun::getEmailSignatureForAccount("") : "", "");
    }
  });
  showInBox(cellView_);
}

void SignatureView::showInBox(const std::shared_ptr<kui::View>& editor) {
  // Walks a copy of the list, because removing a view changes the box's own list. An editor
  // already in the box stays where it is.
  for (const std::shared_ptr<kui::View>& shown : std::vector<std::shared_ptr<kui::View>>(editSignatureView_->subviews())) {
    if (shown != editor) shown->removeFromSuperview();
  }
  if (editor->superview() != editSignatureView_.get()) {
    editor->setFrame(editSignatureView_->bounds());
    editSignatureView_->addSubview(editor);
  }
}

// No value means that there is no common editor, which a caller must tell apart from an empty
// signature.
std::optional<std::string> SignatureView::commonSignature() const {
  if (!cellView_) return std::nullopt;
  return cellView_->text();
}

void SignatureView::useSameSignatureValueChanged(kui::Responder* /*sender*/) {
  // The stored flag is the opposite of the box: ticked stores false.
  LibKestrun::setHasAccountSpecificSignatures(useSameSignatureCheckbox_->state() != kui::kOnState);
}

void SignatureView::resetSignatureHandler(kui::Responder* /*sender*/) {
  if (useSameSignatureCheckbox_->state() == kui::kOnState) {
    // After a click that ticks the box there is no common editor until the refresh shows one; a
    // reset in between does nothing.
    if (cellView_) cellView_->resetSignature();
  } else {
    editSpecificSignatureView_->resetSignature();
  }
}

kui::Size SignatureView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, KTPreferencesTableView::kRowHeight * kRows + kBoxHeight};
}

int64_t SignatureView::numberOfRowsInTableView(kui::TableView& /*table*/) { return kRows; }

std::shared_ptr<kui::View> SignatureView::viewForTableColumn(kui::TableView& /*table*/,
                                                             const kui::TableColumn* /*column*/, int64_t row) {
  if (row == 0) {
    // Each row is built on first request and kept, so a reload gets the same cell with the same
    // control inside.
    if (!headerRow_) {
      headerRow_ = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
      headerRow_->fillWithHeaderLabelControlDrawSeparator("Signature", resetButton_, true);
    }
    return headerRow_;
  }
  if (row == 1) {
    if (!checkboxRow_) {
      checkboxRow_ = std::make_shared<KTPreferencesTableViewButtonCell>(KTPreferencesCellStyleButton);
      checkboxRow_->fillWithButton(useSameSignatureCheckbox_, "Same for all accounts", false);
    }
    return checkboxRow_;
  }
  return nullptr;
}

}  // namespace kestrun
