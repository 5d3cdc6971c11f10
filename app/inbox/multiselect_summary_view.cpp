#include "app/inbox/multiselect_summary_view.h"

#include "app/controls/title_bar_images.h"

namespace kestrun {
namespace {

constexpr const char* kToolbarPressed = "multiselectSummaryToolbarPressed";

// The summary's bar: the title bar's pictures, coloured when on or pressed, grey when off.
class SummaryToolbar : public KTActionBarView {
 public:
  void initializeSubviews() override {
    KTActionBarView::initializeSubviews();
    installConstraints();
  }

  kui::Image imageForGesture(int gesture, int state) const override {
    return titleBarImageForGesture(gesture, state);
  }
};

}  // namespace

MultiselectSummaryView::MultiselectSummaryView()
    : title_(kui::Label::labelWithString("")), toolbar_(KTActionBarView::create<SummaryToolbar>()) {
  addSubview(title_);
  addSubview(toolbar_);
  toolbar_->setTarget(this);
  toolbar_->setAction(kToolbarPressed);
  handleAction(kToolbarPressed, [this](kui::Responder*) {
    if (delegate_) delegate_->multiselectSummaryDidSelect(toolbar_.get());
  });
}

void MultiselectSummaryView::setSelectionCount(size_t count, int32_t contextType) {
  count_ = count;
  contextType_ = contextType;
  title_->setStringValue(std::to_string(count) + " Conversations Selected");
}

void MultiselectSummaryView::resetButtonState() { toolbar_->turnOffAll(); }

}  // namespace kestrun
