#include "app/preferences/harnvik_account_view.h"

#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/kt_button.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/accounts_pane_shell.h"
#include "ui/kit/alert.h"

namespace kestrun {
namespace {

constexpr char kSignedInFormatPrefix[] = "Signed in as ";

}  // namespace

HarnvikAccountView::HarnvikAccountView() {
  handleAction("signoutButtonHandler", [this](kui::Responder* sender) { signoutButtonHandler(sender); });
  tableView()->reloadData();
}

const kui::TextAttributes& HarnvikAccountView::signedInTextAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunDarkestGrayColor());
  return attributes;
}

const kui::TextAttributes& HarnvikAccountView::userNameAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h2(), kui::TextAlignment::kLeft, PellavineColor::kestrunTransparentBlackColor());
  return attributes;
}

void HarnvikAccountView::refresh() { tableView()->reloadDataForRowIndexes(kui::IndexSet(size_t{1})); }

int64_t HarnvikAccountView::numberOfRowsInTableView(kui::TableView&) { return 2; }

std::shared_ptr<kui::View> HarnvikAccountView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                  int64_t row) {
  if (row == 0) {
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
    header->fillWithHeaderLabel("Harnvik Account");
    return header;
  }
  if (row != 1 || !Api::isInstalled() || !LibKestrun::userIsHarnvikLinked()) return nullptr;
  auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
  const std::shared_ptr<AccountsPaneShell> shell = AccountsPaneShell::shared();
  const std::string name = (shell ? shell->harnvikUserName() : std::nullopt).value_or("");
  kui::AttributedText text(kSignedInFormatPrefix + name, signedInTextAttributes());
  text.setAttributes({sizeof(kSignedInFormatPrefix) - 1, name.size()}, userNameAttributes());
  auto signout = std::make_shared<KTButton>();
  if (ImageRef image = PellavineImage::imageNamed("settings_signout_button")) signout->setImage(*image);
  signout->setTarget(this);
  signout->setAction("signoutButtonHandler");
  cell->fillWithAttributedLabel(text, {signout}, true, false);
  return cell;
}

void HarnvikAccountView::signoutButtonHandler(kui::Responder*) {
  kui::Alert::alertWithMessageText("Sign out?", "OK", "Cancel", std::nullopt,
                                   "Are you sure you want to sign out of Kestrun?")
      ->runModal([](int64_t response) {
        if (response != kui::kAlertDefaultReturn) return;
        if (std::shared_ptr<AccountsPaneShell> shell = AccountsPaneShell::shared()) shell->unlinkCurrentUser();
      });
}

kui::Size HarnvikAccountView::intrinsicContentSize() const { return {KTPreferencesTableView::kWidth, kHeight}; }

}  // namespace kestrun
