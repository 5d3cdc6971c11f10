/*
 * Shows a check box section and, while auto swipe is in force, a rules section below it.
 * isAutoSwipeEnabled() decides both the tick and the presence of the rules. A click only writes
 * and logs the preference; the layout follows when the preference listener posts work to the main
 * queue, which refreshes the box and calls refreshRulesView(). That method swaps one set of
 * vertical constraints for another and keeps the rules view for reuse. After tearDown() the
 * tornDown_ flag makes work that was already posted do nothing.
 */
#include "app/preferences/auto_swipe_preferences.h"

#include <map>
#include <string>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/ks_view.h"
#include "app/preferences/preferences_window.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

// --- The check-box section. ---

EnableAutoSwipeView::EnableAutoSwipeView() : enableSwipeCheckbox_(std::make_shared<KTCheckboxButton>()) {
  enableSwipeCheckbox_->setTarget(this);
  // Must equal the name registered with handleAction() below, or the click finds no handler.
  enableSwipeCheckbox_->setAction("enableSwipeValueChanged");
  handleAction("enableSwipeValueChanged",
               [this](kui::Responder* sender) { enableSwipeValueChanged(sender); });
  refresh();
  tableView()->reloadData();
}

// Shows whether the feature is in force, not the bare preference: with the preference on but no
// Harnvik account linked, the box is unticked.
void EnableAutoSwipeView::refresh() {
  KTCheckboxButton::setCheckboxState(*enableSwipeCheckbox_,
                                     AutoSwipePreferencesViewController::isAutoSwipeEnabled());
}

// Does not touch the rules section, which appears or goes once the change is reported to the
// pane's listener. While no Harnvik account is linked, the next refresh() clears the tick again,
// whatever was stored here.
void EnableAutoSwipeView::enableSwipeValueChanged(kui::Responder* sender) {
  const bool on = KTCheckboxButton::isOn(sender);
  LibKestrun::setAutoSwipeEnabled(on);
  PVEventLogger::changedSetting("preference_auto_swipe_enabled", on);
}

int64_t EnableAutoSwipeView::numberOfRowsInTableView(kui::TableView&) { return 3; }

// The cells are made on each call, while row 1 reuses the member check box and so keeps its state.
// The default case is not reached while the row count is 3.
std::shared_ptr<kui::View> EnableAutoSwipeView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                   int64_t row) {
  switch (row) {
    case 0: {
      auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
      cell->fillWithHeaderLabel("Auto Swipe");
      return cell;
    }
    case 1: {
      auto cell = std::make_shared<KTPreferencesTableViewButtonCell>(KTPreferencesCellStyleButton);
      cell->fillWithButton(enableSwipeCheckbox_, "Enable Auto Swipe?", true);
      return cell;
    }
    case 2: {
      auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleText);
      cell->fillWithText(
          "Make mail management easier with Auto-swipe. Kestrun will suggest patterns for your most common "
          "swipes.");
      return cell;
    }
    default:
      return nullptr;
  }
}

double EnableAutoSwipeView::heightOfRow(kui::TableView&, int64_t row) {
  return row == 2 ? kAutoSwipeTextRowHeight : KTPreferencesTableView::kRowHeight;
}

// kHeight stands for all three rows, so it has to be kept in step with heightOfRow().
kui::Size EnableAutoSwipeView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, kHeight};
}

// --- The pane. ---

bool AutoSwipePreferencesViewController::isAutoSwipeEnabled() {
  // Both must hold. The preference is not even asked for while no Harnvik account is linked.
  return LibKestrun::userIsHarnvikLinked() && LibKestrun::autoSwipeEnabled();
}

void AutoSwipePreferencesViewController::init() {
  auto view = std::make_shared<KSView>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  setView(view);
  enableAutoSwipeView_ = std::make_shared<EnableAutoSwipeView>();
  enableAutoSwipeView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The box around the pane leaves room below the last section: the rules take it, so that the
  // sections stay 24 apart.
  enableAutoSwipeView_->setContentHuggingPriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  view->addSubview(enableAutoSwipeView_);
  view->addVisualConstraints("H:|[_enableAutoSwipeView]|", 0, {},
                             {{"_enableAutoSwipeView", enableAutoSwipeView_.get()}});
  // Supplies the first vertical constraints, so it needs the pane's view and the section in place.
  refreshRulesView(isAutoSwipeEnabled());

  std::weak_ptr<AutoSwipePreferencesViewController> weak =
      std::static_pointer_cast<AutoSwipePreferencesViewController>(shared_from_this());
  LibKestrun::listenToPreferenceChangedWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        kui::MainQueue::postToOwner(weak, [](const auto& pane) {
          // Work posted before tearDown() may run after it, while the pane is still alive; without
          // this test it could create or show a rules view that has already been ended.
          if (pane->tornDown_) return;
          pane->enableAutoSwipeView_->refresh();
          pane->refreshRulesView(isAutoSwipeEnabled());
        });
      },
      this);
}

// Lays the pane out for either state and may be called repeatedly with the same value, as any
// preference change does.
void AutoSwipePreferencesViewController::refreshRulesView(bool inForce) {
  kui::View& pane = *view();
  // The old set has to go first: one layout ties the check box section to the pane's bottom, the
  // other puts the rules between them, and the two cannot hold together. On the first call the set
  // is empty.
  pane.removeConstraints(verticalConstraints_);
  std::map<std::string, kui::View*> views{{"_enableAutoSwipeView", enableAutoSwipeView_.get()}};
  if (inForce) {
    // Created the first time the rules are in force, then kept for later calls.
    if (!rulesView_) {
      rulesView_ = RulesView::create();
      rulesView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    views["_rulesView"] = rulesView_.get();
    // Its horizontal constraint left with it when it was hidden.
    if (rulesView_->superview() != &pane) {
      // Skipped when the rules already show, so repeated calls do not pile up horizontal
      // constraints.
      pane.addSubview(rulesView_);
      pane.addVisualConstraints("H:|[_rulesView]|", 0, {}, views);
    }
    // Kept so that the next call can remove exactly this set.
    verticalConstraints_ =
        pane.addVisualConstraints("V:|[_enableAutoSwipeView]-(gap)-[_rulesView]|", 0,
                                  {{"gap", PreferencesMainView::kSectionGap}}, views);
  } else {
    // Hidden, not ended: its query keeps running for the next time it shows.
    if (rulesView_) rulesView_->removeFromSuperview();
    verticalConstraints_ = pane.addVisualConstraints("V:|[_enableAutoSwipeView]|", 0, {}, views);
  }
  pane.invalidateIntrinsicContentSize();
  // The box around the pane is measured again too, since the pane's height changes with the rules.
  // During init() there may be no box yet.
  if (kui::View* box = pane.superview()) box->invalidateIntrinsicContentSize();
}

void AutoSwipePreferencesViewController::tearDown() {
  LibKestrun::stopListeningForIdentifier(this);
  tornDown_ = true;
  // Ends the rules view even while it is hidden, as its query would still be running; it is null
  // if the rules were never in force.
  if (rulesView_) rulesView_->tearDown();
}

}  // namespace kestrun
