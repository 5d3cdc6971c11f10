/*
 * Shows the selection count as text and passes clicks on an action bar to the delegate. The bar
 * sends its action to the view, whose handler gives the delegate the toolbar itself to read the
 * click from.
 */
#include "app/inbox/multiselect_summary_view.h"

#include "app/controls/named_images.h"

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
    static const char* const names[] = {
        "", "topbar_clock", "topbar_check", "topbar_delete", "topbar_kestrun", "topbar_list"};
    // The gesture indexes the table directly, with slot 0 a filler, so anything outside 1 to 5
    // must stop here.
    if (gesture < 1 || gesture > 5) return {};
    // Gesture 2 when off gives "topbar_check_gray"; each state other than off takes the coloured
    // picture.
    const std::string name = std::string(names[gesture]) + (state == kImageOff ? "_gray" : "_colored");
    if (ImageRef image = PellavineImage::imageNamed(name)) return *image;
    // A picture that is not found still yields an image with its name and a 30 by 30 size.
    return {name, {30, 30}};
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
