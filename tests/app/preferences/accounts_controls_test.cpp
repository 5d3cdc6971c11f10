// The controls that show the user's mail accounts, over the real bridge and a core that holds
// them: the accounts pop-up (titles, the selection it starts with, the delegate told of a choice)
// and the account details of the account editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences/account_details_view.h"
#include "app/preferences/accounts_pop_up_button.h"
#include "seeded_accounts_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::KTAccountsPopUpButton;

class Chooser : public kestrun::KTAccountsPopUpButtonDelegate {
 public:
  void popUpButtonSelectionChanged(const std::shared_ptr<kui::MenuItem>& item) override {
    // The any_cast needs the item to carry exactly an EmailAccount; another payload type throws
    // std::bad_any_cast and fails the test.
    chosen.push_back(std::any_cast<kestrun::EmailAccount>(item->representedObject()).accountID());
  }
  std::vector<std::string> chosen;
};

class AccountsControlsTest : public SeededAccountsTest {
 protected:
  // Each account covers one title case: A has a description, B has a name equal to its address,
  // and C has a description of its own but is tied to A, so its address is expected as the title.
  AccountsControlsTest() {
    Json::object named = accountRecord("B", "bo@work.example", 1).object_items();
    named["emailName"] = "bo@work.example";  // a name that is only the address
    installCoreWithAccounts({accountRecord("A", "ann@home.example", 1, "Home"), Json(named),
                             accountRecord("C", "ann@alias.example", 1, "Alias", "A")});
  }
};

TEST_F(AccountsControlsTest, ThePopUpTitlesSelectsAndTellsItsDelegate) {
  auto chooser = std::make_shared<Chooser>();
  auto first = std::make_shared<KTAccountsPopUpButton>(std::nullopt);
  first->setDelegate(chooser);
  // In the core's order of accounts: a described primary shows its description, the others
  // their addresses.
  const std::map<std::string, std::string> titleOf{
      {"A", "Home"}, {"B", "bo@work.example"}, {"C", "ann@alias.example"}};
  std::vector<std::string> ids, titles, expected;
  // Expected titles are built by walking the control's own account list, so the test does not
  // depend on which order the core returns. An id outside the map makes at() throw.
  for (const kestrun::EmailAccount& account : first->allEmailAccounts()) {
    ids.push_back(account.accountID());
    expected.push_back(titleOf.at(account.accountID()));
  }
  for (const auto& item : first->menu()->items()) titles.push_back(item->attributedTitle()->text());
  // Stops here on a wrong count, because the indices computed below are positions in ids.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(first->preferredHeight(), 25);
  EXPECT_EQ(first->indexOfSelectedItem(), 0);
  EXPECT_TRUE(chooser->chosen.empty());

  // An id that is not in the list gives ids.size(), here 3, and not -1.
  auto indexOf = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  // An unknown id leaves nothing selected (-1), whereas the button built with no id at all starts
  // on index 0.
  const struct {
    std::optional<std::string> id;
    int64_t selected;
  } cases[] = {{"C", indexOf("C")}, {"B", indexOf("B")}, {"nobody", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(KTAccountsPopUpButton(c.id).indexOfSelectedItem(), c.selected) << c.id.value_or("nil");
  }

  // Choosing an item must both move the selection and tell the delegate exactly once; building the
  // button and reading from it told it nothing.
  first->chooseItemAtIndex(static_cast<size_t>(indexOf("C")));
  EXPECT_EQ(chooser->chosen, std::vector<std::string>{"C"});
  EXPECT_EQ(first->indexOfSelectedItem(), indexOf("C"));
}

TEST_F(AccountsControlsTest, AccountDetailsShowTheAccountInFourCompactRows) {
  const std::vector<kestrun::EmailAccount> accounts = kestrun::Api::allUniqueEmailAccounts();
  ASSERT_EQ(accounts.size(), 3u);
  // B is picked because its name is only its address, the case in which the name field is expected
  // to be empty.
  const kestrun::EmailAccount named =
      *std::find_if(accounts.begin(), accounts.end(), [](const auto& a) { return a.accountID() == "B"; });
  auto details = std::make_shared<kestrun::AccountDetailsView>(named);
  // The height adds up as 8 above the table, 4 rows of 32 (128) and 8 below: 144.
  EXPECT_EQ(details->intrinsicContentSize(), (kui::Size{448, 144}));
  // The holder has exactly the intrinsic size, so pinning the view to all four edges neither
  // stretches nor squeezes the rows.
  auto holder = std::make_shared<kui::View>(kui::Rect(0, 0, 448, 144));
  holder->addSubview(details);
  holder->addVisualConstraints("H:|[d]|", 0, {}, {{"d", details.get()}});
  holder->addVisualConstraints("V:|[d]|", 0, {}, {{"d", details.get()}});
  // Frames are only meaningful once the constraints have been resolved, so layout runs before any
  // is read.
  holder->layoutSubtreeIfNeeded();
  EXPECT_EQ(details->tableView()->superview()->superview()->frame(), kui::Rect(0, 8, 448, 128));
  EXPECT_EQ(details->subviews().back()->frame(), kui::Rect(0, 143, 448, 1));  // the line under it
  EXPECT_EQ(details->tableView()->numberOfRows(), 4);
  // Row rectangles are in the table's own coordinates: the last row starts at 3 * 32 = 96, without
  // the 8 of the container's offset.
  EXPECT_EQ(details->tableView()->rectOfRow(3), kui::Rect(0, 96, 448, 32));

  // Passing true has the row's view made if needed; the cast gives null for a view of another
  // type.
  auto row = [&](int64_t r) {
    return std::dynamic_pointer_cast<kestrun::SubTableCellView>(details->tableView()->viewAtRow(r, true));
  };
  EXPECT_EQ(row(0)->label()->stringValue(), "Account Details");
  // These rows are dereferenced below, so a null one must end the test here.
  ASSERT_TRUE(row(1) && row(2) && row(3));
  ASSERT_TRUE(details->nameTextField());
  // A name that merely repeats the address counts as no name: the field stays empty and shows its
  // placeholder, yet can be edited.
  EXPECT_EQ(details->nameTextField()->stringValue(), "");
  EXPECT_EQ(details->nameTextField()->placeholderAttributedString()->text(),
            kestrun::AccountDetailsView::kNamePlaceholder);
  EXPECT_TRUE(details->nameTextField()->isEditable());
  auto address = std::dynamic_pointer_cast<kui::Label>(row(2)->textField());
  ASSERT_TRUE(address);
  EXPECT_EQ(address->stringValue(), "bo@work.example");
  EXPECT_FALSE(address->isEditable());
  EXPECT_EQ(details->descriptionTextField()->placeholderAttributedString()->text(), "Work");
  // Separators go between the detail rows only; below the last one, the view's own line at y 143
  // closes the block.
  EXPECT_TRUE(row(1)->drawSeparator() && row(2)->drawSeparator());
  EXPECT_FALSE(row(3)->drawSeparator());
}

}  // namespace
}  // namespace kestrun_test
