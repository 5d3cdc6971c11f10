// The Auto-Swipe pane (sidebar row 1): a check box that turns auto-swipe on or off and, below it
// while auto-swipe is in force, the live list of the user's rules (RulesView).
//
// Auto-swipe is in force only while this device is linked to a Harnvik account and the preference
// is on; without a link the box shows off and the rules stay hidden whatever is stored. A click on
// the box stores the preference and logs the setting at once, and changes no layout: the pane
// shows or hides the rules when the core reports the preference change that follows (its own
// write included), reading both conditions afresh.
//
// The rules section is made the first time auto-swipe is found in force and then kept for the
// pane's life: hidden, it leaves the pane's view with its query still running, and showing it again
// reuses the same view and query. Every refresh asks the box around the pane to measure again.
//
// Ownership: the controller owns its view, both sections and the constraints that stack them. The
// preference listener is registered under the controller and holds it weakly; tearDown() stops
// it, ends the rules' query, and keeps a refresh already on its way from running. Threads: main
// thread; the listener's block arrives on the main queue and schedules the refresh once more.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/checkbox_button.h"
#include "app/preferences/preference_pane_view_controller.h"
#include "app/preferences/preferences_section_view.h"
#include "app/preferences/rules_view.h"
#include "ui/kit/constraint.h"

namespace kestrun {

// The check-box section: "Auto Swipe" header, the check box, a paragraph of text.
class EnableAutoSwipeView : public PreferencesSectionView {
 public:
  // The header and the check box's row over the paragraph.
  static constexpr double kHeight = 2 * KTPreferencesTableView::kRowHeight + kAutoSwipeTextRowHeight;

  EnableAutoSwipeView();

  // Shows whether auto-swipe is in force; sends no action.
  void refresh();
  void enableSwipeValueChanged(kui::Responder* sender);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  // 448 x kHeight.
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<KTCheckboxButton>& enableSwipeCheckbox() const { return enableSwipeCheckbox_; }

 private:
  std::shared_ptr<KTCheckboxButton> enableSwipeCheckbox_;
};

class AutoSwipePreferencesViewController : public PreferencePaneViewController {
 public:
  // Linked to a Harnvik account and the preference on; asked afresh each time.
  static bool isAutoSwipeEnabled();

  // Builds the pane, shows the rules when auto-swipe is in force, starts listening.
  void init() override;
  // Stacks the check-box section alone, or with the rules section 24 below it.
  void refreshRulesView(bool inForce);
  void tearDown() override;

  const std::shared_ptr<EnableAutoSwipeView>& enableAutoSwipeView() const { return enableAutoSwipeView_; }
  // Null until auto-swipe was first found in force.
  const std::shared_ptr<RulesView>& rulesView() const { return rulesView_; }

 private:
  std::shared_ptr<EnableAutoSwipeView> enableAutoSwipeView_;
  std::shared_ptr<RulesView> rulesView_;
  std::vector<kui::ConstraintRef> verticalConstraints_;
  bool tornDown_ = false;
};

}  // namespace kestrun
