/*
 * Four table sections each build their rows on request and keep their controls as members, so a
 * rebuilt row shows the same check box or radio group as before. A click travels by action name:
 * the control sends its action to the section, the handler registered under that name reads the
 * new state, writes it through LibKestrun and logs it. In the other direction the pane's
 * preference listener posts refresh(), which copies the stored values into those controls without
 * reloading a table. The mail section differs: it keeps no control and reloads its table after a
 * registration. The pane's init() builds the sections before it registers the listener, whose
 * block takes weak references to them.
 */
#include "app/preferences/advanced_preferences.h"

#include <map>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/ks_view.h"
#include "app/controls/kt_button.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/radio_button_cell.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

// Shared by the query and the registration, so that both concern the same scheme; written without
// the colon.
constexpr char kMailtoScheme[] = "mailto";

// The action is matched by its text: it must equal, letter for letter, a name the target registers
// with handleAction(), and the compiler does not check that.
std::shared_ptr<KTCheckboxButton> makeCheckbox(kui::Responder* target, const char* action) {
  auto box = std::make_shared<KTCheckboxButton>();
  box->setTarget(target);
  box->setAction(action);
  return box;
}

std::shared_ptr<KTPreferencesTableViewLabelCell> header(const std::string& title) {
  auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
  cell->fillWithHeaderLabel(title);
  return cell;
}

// The cell is new on each call, but the box is the section's own, so its state, target and action
// outlast a table reload.
std::shared_ptr<KTPreferencesTableViewButtonCell> checkboxRow(const std::shared_ptr<KTCheckboxButton>& box,
                                                              const std::string& label, bool drawSeparator) {
  auto cell = std::make_shared<KTPreferencesTableViewButtonCell>(KTPreferencesCellStyleButton);
  cell->fillWithButton(box, label, drawSeparator);
  return cell;
}

// As checkboxRow(), with a description as well; the section using it must return a taller height
// for such rows from heightOfRow().
std::shared_ptr<KTPreferencesTableViewButtonCell> describedCheckboxRow(
    const std::shared_ptr<KTCheckboxButton>& box, const std::string& label, const std::string& description,
    bool drawSeparator) {
  auto cell = std::make_shared<KTPreferencesTableViewButtonCell>(KTPreferencesCellStyleButtonWithDescription);
  cell->fillWithButtonLabelDescriptionDrawSeparator(box, label, description, drawSeparator);
  return cell;
}

// The badge types of the radio rows, from the top, and what their choice logs.
struct BadgeChoice {
  // The value the bridge stores, used also as the radio button's tag.
  int32_t type;
  const char* title;
  // The logged text is separate from the type: type 3 logs "0" and type 2 logs "1".
  const char* logged;
};
// The order matters. setupRadioButtons() adds the buttons in this order and
// radioButtonValueChanged() uses the selected row as an index here, so an entry's place is its
// row.
constexpr BadgeChoice kBadgeChoices[] = {
    {1, "Show inbox conversation count", "n"},
    {2, "Show \"1\" for new messages", "1"},
    {3, "Don't show count badge", "0"},
};

}  // namespace

// --- Default mail application. ---

DefaultMailApplicationView::DefaultMailApplicationView() {
  // The button made for row 1 names this action.
  handleAction("setDefaultButtonHandler",
               [this](kui::Responder* sender) { setDefaultButtonHandler(sender); });
  tableView()->reloadData();
}

// With no handler set, or no main bundle, the answer is false, and row 1 then offers the button.
bool DefaultMailApplicationView::isDefaultMailApplication() {
  const std::optional<std::string> handler =
      kui::AppServices::shared()->defaultHandlerForURLScheme(kMailtoScheme);
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  return handler && bundle && *handler == bundle->identifier();
}

void DefaultMailApplicationView::setDefaultButtonHandler(kui::Responder*) {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  const int status = kui::AppServices::shared()->setDefaultHandlerForURLScheme(
      kMailtoScheme, bundle ? bundle->identifier() : "");
  // Zero means success; any other status is just logged, with its number.
  if (status != 0) {
    kui::Log::error("LaunchServices url registration error " + std::to_string(status));
  } else {
    kui::Log::info("Successfully registered as the default email application");
  }
  // Runs after a failure too: row 1 is built again from what the desktop now answers, not from the
  // status above.
  tableView()->reloadData();
}

int64_t DefaultMailApplicationView::numberOfRowsInTableView(kui::TableView&) { return 2; }

// Row 0 is the header and any other row is taken as row 1, which numberOfRowsInTableView() makes
// the last. The choice between the statement and the button is made anew each time the row is
// built.
std::shared_ptr<kui::View> DefaultMailApplicationView::viewForTableColumn(kui::TableView&,
                                                                          const kui::TableColumn*,
                                                                          int64_t row) {
  if (row == 0) return header("Default Mail Application");
  if (isDefaultMailApplication()) {
    // The header's layout with the label alone, in the ordinary label font.
    auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
    cell->fillWithLabel("Kestrun is your default email client", {}, true, false);
    return cell;
  }
  // Made for each build, unlike the check boxes of the other sections, since the button has no
  // state to keep.
  auto button = std::make_shared<KTButton>();
  // Without the image the button is still added, and its action still works.
  if (ImageRef image = PellavineImage::imageNamed("settings_default_button")) button->setImage(*image);
  button->setTarget(this);
  button->setAction("setDefaultButtonHandler");
  auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
  cell->fillWithLabel("Set Kestrun to be your default email client", {button}, true, false);
  return cell;
}

// Both rows count at the standard height, so a change in the number of rows must be made here as
// well.
kui::Size DefaultMailApplicationView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, 2 * KTPreferencesTableView::kRowHeight};
}

// --- Notifications. ---

NotificationsView::NotificationsView()
    : newMessagesCheckbox_(makeCheckbox(this, "newMessagesValueChanged")),
      snoozedMessagesCheckbox_(makeCheckbox(this, "snoozedMessagesValueChanged")) {
  // These names repeat the ones given to makeCheckbox() in the initializer list; each pair has to
  // stay equal for a click to reach its handler.
  handleAction("newMessagesValueChanged",
               [this](kui::Responder* sender) { newMessagesValueChanged(sender); });
  handleAction("snoozedMessagesValueChanged",
               [this](kui::Responder* sender) { snoozedMessagesValueChanged(sender); });
  // Gives the boxes their stored states before the table is asked to load them.
  refresh();
  tableView()->reloadData();
}

// Sets the two boxes in place. The rows were handed these same boxes, so no reload is needed.
void NotificationsView::refresh() {
  KTCheckboxButton::setCheckboxState(*newMessagesCheckbox_, LibKestrun::pushEnabledForNewMessages());
  KTCheckboxButton::setCheckboxState(*snoozedMessagesCheckbox_, LibKestrun::pushEnabledForSnoozedMessages());
}

// Stores the state the sending box shows rather than inverting the stored one, so a stored value
// that changed meanwhile cannot turn the click around.
void NotificationsView::newMessagesValueChanged(kui::Responder* sender) {
  const bool on = KTCheckboxButton::isOn(sender);
  LibKestrun::setPushEnabledForNewMessages(on);
  PVEventLogger::changedSetting("notifications_new", on);
}

void NotificationsView::snoozedMessagesValueChanged(kui::Responder* sender) {
  const bool on = KTCheckboxButton::isOn(sender);
  LibKestrun::setPushEnabledForSnoozedMessages(on);
  PVEventLogger::changedSetting("notifications_snoozed", on);
}

int64_t NotificationsView::numberOfRowsInTableView(kui::TableView&) { return 3; }

// Rows 1 and 2 hand out the member boxes. The last argument draws a separator, wanted between the
// two check box rows but not after the last one.
std::shared_ptr<kui::View> NotificationsView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                 int64_t row) {
  switch (row) {
    case 0:
      return header("Notifications");
    case 1:
      return checkboxRow(newMessagesCheckbox_, "For new messages", true);
    case 2:
      return checkboxRow(snoozedMessagesCheckbox_, "For snoozed messages", false);
    default:
      // Not reached while numberOfRowsInTableView() returns 3; a new row needs a case here, a
      // higher count and a larger intrinsicContentSize().
      return nullptr;
  }
}

kui::Size NotificationsView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, 3 * KTPreferencesTableView::kRowHeight};
}

// --- App badge count. ---

AppBadgeCountView::AppBadgeCountView() {
  handleAction("radioButtonValueChanged",
               [this](kui::Responder* sender) { radioButtonValueChanged(sender); });
  // Has to come before the rows are built: row 1 hands matrix_ to its cell, and nothing else
  // creates the group.
  setupRadioButtons();
  tableView()->reloadData();
}

void AppBadgeCountView::setupRadioButtons() {
  // The group is 80 points high, and heightOfRow() gives its row 112, which leaves 32 points
  // around it.
  matrix_ = std::make_shared<kui::RadioGroup>(kui::Rect(0, 0, 416, 80));
  matrix_->setSpacing(14);
  matrix_->setTarget(this);
  matrix_->setAction("radioButtonValueChanged");
  const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunDarkestGrayColor());
  for (const BadgeChoice& choice : kBadgeChoices) {
    auto cell = std::make_shared<KTRadioButtonCell>();
    cell->setAttributedTitle(kui::AttributedText(choice.title, attributes));
    // The tag is the stored type, which lets refresh() select by type while the click handler goes
    // by row.
    matrix_->addRadioButtonView(cell, choice.type);
  }
  refresh();
}

// Selects by tag, not by position: a stored type 2 selects the button tagged 2, which is row 1,
// the "1" for new messages.
void AppBadgeCountView::refresh() { matrix_->selectCellWithTag(LibKestrun::getBadgeType()); }

// Reads the selection from the group and ignores the sender. The row is turned into a type through
// kBadgeChoices: row 0 logs "n" and stores 1, row 2 logs "0" and stores 3.
void AppBadgeCountView::radioButtonValueChanged(kui::Responder*) {
  const int64_t row = matrix_->selectedRow();
  // A row outside 0 to 2 would index past the table. It stores type 3, no badge, and logs nothing.
  if (row < 0 || row >= static_cast<int64_t>(std::size(kBadgeChoices))) {
    LibKestrun::setBadgeType(3);
    return;
  }
  const BadgeChoice& choice = kBadgeChoices[row];
  PVEventLogger::changedSetting("badge_count", choice.logged);
  LibKestrun::setBadgeType(choice.type);
}

int64_t AppBadgeCountView::numberOfRowsInTableView(kui::TableView&) { return 3; }

std::shared_ptr<kui::View> AppBadgeCountView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                 int64_t row) {
  switch (row) {
    case 0:
      return header("App Badge Count");
    case 1: {
      auto cell = std::make_shared<KTPreferencesTableViewCell>(KTPreferencesCellStylePlain);
      // The cell is new but the group is the member, so the selection made so far survives a
      // reload.
      cell->fillWithSubview(matrix_);
      return cell;
    }
    case 2: {
      auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleText);
      cell->fillWithText(
          "By default, your badge counts total conversations, not unread messages. Use your inbox for the "
          "stuff "
          "you need to focus on now, and send the rest to Archive or Later.");
      return cell;
    }
    default:
      return nullptr;
  }
}

// The radio group's row gets 112 points, the explanatory text 96, and the header the standard
// height.
double AppBadgeCountView::heightOfRow(kui::TableView&, int64_t row) {
  return row == 1 ? 112 : row == 2 ? 96 : KTPreferencesTableView::kRowHeight;
}

// The 256 points cover all three rows: 112 + 96 = 208, leaving 48 for the header. The sum is
// written out, so a change in heightOfRow() must be carried over here.
kui::Size AppBadgeCountView::intrinsicContentSize() const { return {KTPreferencesTableView::kWidth, 256}; }

// --- General. ---

GeneralView::GeneralView()
    : markSwipeAsReadCheckbox_(makeCheckbox(this, "markSwipeAsReadValueChanged")),
      zeroInboxCheckbox_(makeCheckbox(this, "zeroInboxValueChanged")) {
  handleAction("markSwipeAsReadValueChanged",
               [this](kui::Responder* sender) { markSwipeAsReadValueChanged(sender); });
  handleAction("zeroInboxValueChanged", [this](kui::Responder* sender) { zeroInboxValueChanged(sender); });
  // The boxes exist since the initializer list, so their states can be read here, ahead of the
  // table's load.
  refresh();
  tableView()->reloadData();
}

// Both boxes are read again whichever preference changed, because the listener's block passes on
// no key.
void GeneralView::refresh() {
  KTCheckboxButton::setCheckboxState(*markSwipeAsReadCheckbox_, LibKestrun::stateChangeWillReadItem());
  KTCheckboxButton::setCheckboxState(*zeroInboxCheckbox_, LibKestrun::showHelpMeGetToZeroBanner());
}

// Stores first and logs after, with the same value for both, taken from the box that sent the
// action.
void GeneralView::markSwipeAsReadValueChanged(kui::Responder* sender) {
  const bool on = KTCheckboxButton::isOn(sender);
  LibKestrun::setStateChangeWillReadItem(on);
  PVEventLogger::changedSetting("preference_mark_archived_as_read", on);
}

void GeneralView::zeroInboxValueChanged(kui::Responder* sender) {
  const bool on = KTCheckboxButton::isOn(sender);
  LibKestrun::setShowHelpMeGetToZeroBanner(on);
  PVEventLogger::changedSetting("preference_show_help_me_get_to_zero", on);
}

int64_t GeneralView::numberOfRowsInTableView(kui::TableView&) { return 3; }

// Both check box rows carry a description, which is why heightOfRow() gives rows 1 and 2 more room
// than a plain check box row.
std::shared_ptr<kui::View> GeneralView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                           int64_t row) {
  switch (row) {
    case 0:
      return header("General");
    case 1:
      return describedCheckboxRow(
          markSwipeAsReadCheckbox_, "Mark swipes as read",
          "Unread items will be marked read when moved to Later, Lists, Archive, or Trash", true);
    case 2:
      return describedCheckboxRow(zeroInboxCheckbox_, "Show \"Help me get to zero\"",
                                  "This will only appear if you have 100 or more conversations in your inbox",
                                  false);
    default:
      return nullptr;
  }
}

double GeneralView::heightOfRow(kui::TableView&, int64_t row) {
  return row == 1 || row == 2 ? 96 : KTPreferencesTableView::kRowHeight;
}

// Two described rows of 96 make 192, leaving 48 for the header. It has to follow any change in
// heightOfRow().
kui::Size GeneralView::intrinsicContentSize() const { return {KTPreferencesTableView::kWidth, 240}; }

// --- The pane. ---

void AdvancedPreferencesViewController::init() {
  auto view = std::make_shared<KSView>();
  // Turned off here and on each section below, so that the constraints alone decide the layout.
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  setView(view);
  defaultMailApplicationView_ = std::make_shared<DefaultMailApplicationView>();
  notificationsView_ = std::make_shared<NotificationsView>();
  appBadgeCountView_ = std::make_shared<AppBadgeCountView>();
  generalView_ = std::make_shared<GeneralView>();
  // Lists the sections from top to bottom, the order of the vertical format below; the subviews
  // are added in this order.
  const std::shared_ptr<PreferencesSectionView> sections[] = {defaultMailApplicationView_, notificationsView_,
                                                              appBadgeCountView_, generalView_};
  for (const std::shared_ptr<PreferencesSectionView>& section : sections) {
    section->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(section);
  }
  // The keys are the names the format strings use; renaming one means changing both.
  const std::map<std::string, kui::View*> views{
      {"_defaultMailApplicationView", defaultMailApplicationView_.get()},
      {"_notificationsView", notificationsView_.get()},
      {"_appBadgeCountView", appBadgeCountView_.get()},
      {"_generalView", generalView_.get()}};
  // The bars tie the first section to the pane's top and the last to its bottom, so the pane's
  // height follows from the sections' own heights plus three gaps, 3 x 24 = 72.
  view->addVisualConstraints(
      "V:|[_defaultMailApplicationView]-(24)-[_notificationsView]-(24)-[_appBadgeCountView]-(24)-[_"
      "generalView]|",
      0, {}, views);
  for (const char* format : {"H:|[_defaultMailApplicationView]|", "H:|[_notificationsView]|",
                             "H:|[_appBadgeCountView]|", "H:|[_generalView]|"}) {
    view->addVisualConstraints(format, 0, {}, views);
  }

  // The block holds the sections weakly and does not capture the controller, so a pending refresh
  // neither keeps a section alive nor touches one that has gone.
  std::weak_ptr<NotificationsView> notifications = notificationsView_;
  std::weak_ptr<AppBadgeCountView> badge = appBadgeCountView_;
  std::weak_ptr<GeneralView> general = generalView_;
  // The controller's address, passed last, is the identifier under which tearDown() removes this
  // listener.
  LibKestrun::listenToPreferenceChangedWithNotificationBlock(
      [notifications, badge, general](const std::string&, const std::string&) {
        kui::MainQueue::post([notifications, badge, general] {
          // Each section is locked on its own and skipped if gone. The mail section is left out,
          // since its value comes from the desktop and not from a Kestrun preference.
          if (auto section = notifications.lock()) section->refresh();
          if (auto section = badge.lock()) section->refresh();
          if (auto section = general.lock()) section->refresh();
        });
      },
      this);
}

// Uses the same identifier as the registration in init(). A refresh posted before this call still
// runs for the sections that are alive then, and just reads their values again.
void AdvancedPreferencesViewController::tearDown() { LibKestrun::stopListeningForIdentifier(this); }

}  // namespace kestrun
