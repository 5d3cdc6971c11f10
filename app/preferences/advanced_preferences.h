// The Advanced pane (sidebar row 4): four sections stacked 24 points apart.
//
//   "Default Mail Application"  whether this application handles "mailto" links (the desktop's
//                               handler, by its identifier, equal to the bundle's identifier, letter
//                               case counting), else a button that registers it; a failed
//                               registration is only logged, with the registering program's status.
//   "Notifications"             check boxes for new messages and for snoozed messages coming back.
//   "App Badge Count"           three radio buttons: the inbox count, "1" for new mail, no badge.
//   "General"                   "Mark swipes as read" and the "Help me get to zero" banner.
//
// Every click writes its preference at once through the bridge and logs the setting; the pane has
// nothing to commit. When the core reports a preference change (the pane's own writes included,
// once sent to the server, and changes from the server) the last three sections read their values
// again; the handler is asked only when its section's rows are built.
//
// Ownership: the controller owns its view and the four sections; each section owns its table and
// controls. The preference listener is registered under the controller and ends in tearDown(); its
// block holds the sections weakly. Threads: main thread; the listener's block arrives on the main
// queue and schedules the refresh once more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/checkbox_button.h"
#include "app/preferences/preference_pane_view_controller.h"
#include "app/preferences/preferences_section_view.h"
#include "ui/kit/radio_group.h"

namespace kestrun {

class DefaultMailApplicationView : public PreferencesSectionView {
 public:
  DefaultMailApplicationView();

  // Whether the desktop names this application's bundle identifier as the "mailto" handler.
  static bool isDefaultMailApplication();
  // Registers this application as the "mailto" handler, logs the outcome and rebuilds the rows.
  void setDefaultButtonHandler(kui::Responder* sender);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;
};

class NotificationsView : public PreferencesSectionView {
 public:
  NotificationsView();

  void refresh();
  void newMessagesValueChanged(kui::Responder* sender);
  void snoozedMessagesValueChanged(kui::Responder* sender);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<KTCheckboxButton>& newMessagesCheckbox() const { return newMessagesCheckbox_; }
  const std::shared_ptr<KTCheckboxButton>& snoozedMessagesCheckbox() const {
    return snoozedMessagesCheckbox_;
  }

 private:
  std::shared_ptr<KTCheckboxButton> newMessagesCheckbox_;
  std::shared_ptr<KTCheckboxButton> snoozedMessagesCheckbox_;
};

class AppBadgeCountView : public PreferencesSectionView {
 public:
  AppBadgeCountView();

  // Makes the column of three radio buttons, then refresh().
  void setupRadioButtons();
  // Selects the row of the stored badge type 1, 2 or 3; any other type leaves the selection.
  void refresh();
  void radioButtonValueChanged(kui::Responder* sender);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<kui::RadioGroup>& matrix() const { return matrix_; }

 private:
  std::shared_ptr<kui::RadioGroup> matrix_;
};

class GeneralView : public PreferencesSectionView {
 public:
  GeneralView();

  void refresh();
  void markSwipeAsReadValueChanged(kui::Responder* sender);
  void zeroInboxValueChanged(kui::Responder* sender);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<KTCheckboxButton>& markSwipeAsReadCheckbox() const {
    return markSwipeAsReadCheckbox_;
  }
  const std::shared_ptr<KTCheckboxButton>& zeroInboxCheckbox() const { return zeroInboxCheckbox_; }

 private:
  std::shared_ptr<KTCheckboxButton> markSwipeAsReadCheckbox_;
  std::shared_ptr<KTCheckboxButton> zeroInboxCheckbox_;
};

class AdvancedPreferencesViewController : public PreferencePaneViewController {
 public:
  // Builds the four sections and starts listening for preference changes.
  void init() override;
  void tearDown() override;

  const std::shared_ptr<DefaultMailApplicationView>& defaultMailApplicationView() const {
    return defaultMailApplicationView_;
  }
  const std::shared_ptr<NotificationsView>& notificationsView() const { return notificationsView_; }
  const std::shared_ptr<AppBadgeCountView>& appBadgeCountView() const { return appBadgeCountView_; }
  const std::shared_ptr<GeneralView>& generalView() const { return generalView_; }

 private:
  std::shared_ptr<DefaultMailApplicationView> defaultMailApplicationView_;
  std::shared_ptr<NotificationsView> notificationsView_;
  std::shared_ptr<AppBadgeCountView> appBadgeCountView_;
  std::shared_ptr<GeneralView> generalView_;
};

}  // namespace kestrun
