#include "app/preferences/preferences_section_view.h"

#include <map>
#include <string>

namespace kestrun {
namespace {

// The section's table always fits: the wheel goes on to the section and up to the window's
// scroll view instead of moving the table inside the section.
class SectionScrollView : public KSScrollView {
 public:
  void scrollWheel(const kui::Event& event) override {
    if (superview()) superview()->scrollWheel(event);
  }
};

}  // namespace

PreferencesSectionView::PreferencesSectionView()
    : tableView_(std::make_shared<KTPreferencesTableView>()),
      tableScrollView_(std::make_shared<SectionScrollView>()) {
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  tableScrollView_->setDocumentView(tableView_);
  tableScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(tableScrollView_);
  const std::map<std::string, kui::View*> views{{"tableScrollView", tableScrollView_.get()}};
  addVisualConstraints("V:|[tableScrollView]|", 0, {}, views);
  addVisualConstraints("H:|[tableScrollView]|", 0, {}, views);
}

PreferencesSectionView::~PreferencesSectionView() {
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
}

}  // namespace kestrun
