// A To field in a real window, typed into through the X server: "ann" opens the completion list
// under the field with the contacts whose name or address holds it, the first highlighted; Return
// makes it a token, which the kit draws in place of the typed text. The core has no server and
// holds four contacts of the test's own: nothing is synced, as the sample mailbox has no contact
// that "ann" finds. The pictures are kept for a developer to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/contact/contact_dropdown_window_controller.h"
#include "app/compose/contact/contact_token_text_view.h"
#include "app/compose/fields/kt_collapsible_field.h"
#include "jsonette/json.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/popover.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ContactTokenTextView;

// Takes one To field from key presses to a finished token, with a core that holds its own
// contacts. SetUp builds in the order the parts need each other: backend, bundle, core, contacts,
// and last the window with the field. Key events, contact queries and drawing finish in their own
// time, so the test polls for each state before it goes on. The helpers look the dropdown up
// afresh on each call, which lets the polling see a list that appears or goes meanwhile.
class RecipientFieldWindowTest : public ::testing::Test {
 protected:
  RecipientFieldWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.recipient-field-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    // Stands in for both transports of the core: whatever the arguments, a request gets a
    // default-built response, so nothing reaches a network.
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    // Three of the four hold "ann": "ann.lee", "anna.berg" and "joanne". Owen Blake is the one
    // that must stay out; his "harbourbank" holds "an" but not "ann", so a list for a shorter
    // query would not pass for the final one.
    Json::array contacts{Json::object{{"address", "ann.lee@harbour.example"}, {"name", "Ann Lee"}},
                         Json::object{{"address", "anna.berg@relay.example"}, {"name", "Anna Berg"}},
                         Json::object{{"address", "joanne@lantern.example"}, {"name", "Joanne Hart"}},
                         Json::object{{"address", "owen.blake@harbourbank.example"}, {"name", "Owen Blake"}}};
    // Shared with the callback instead of captured by reference: if the wait below fails, SetUp
    // returns, and a late callback still writes to a live flag.
    auto added = std::make_shared<bool>(false);
    kestrun::Api::createContactsFromList(Json(contacts), [added](const auto&) { *added = true; });
    ASSERT_TRUE(kui::testing::waitFor([&] { return *added; }));

    window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 600, 400), kui::kWindowStyleTitled);
    to_ = std::make_shared<kestrun::KTCollapsibleField>("To:");
    to_->setTranslatesAutoresizingMaskIntoConstraints(true);
    // Placed by hand, 16 from each side of the 600 wide window: 600 - 2 * 16 = 568.
    to_->setFrame({16, 16, 568, 35});
    window_->contentView()->addSubview(to_);
    to_->installConstraints();
  }

  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the field and the window may not
    // have been made yet, hence the null checks.
    if (to_) to_->contactField()->cancelOperation();
    if (window_) window_->close();
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  ContactTokenTextView& field() const { return *to_->contactField(); }

  // The GtkPopover that shows the completion list, or null.
  GtkWidget* listWidget() const {
    const std::shared_ptr<kestrun::ContactDropdownWindowController>& dropdown = field().activeDropdown();
    // Any link of the chain can be absent while the list is opening or closing; null then means
    // "not shown yet" to the polling caller.
    if (!dropdown || !dropdown->window() || !dropdown->window()->window()) return nullptr;
    kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*dropdown->window()->window());
    // Climbs from the canvas that draws the list to the popover around it; null if no popover
    // encloses it.
    return canvas ? gtk_widget_get_ancestor(canvas->widget(), GTK_TYPE_POPOVER) : nullptr;
  }

  // Must stay declared before caches_, whose constructor takes a path inside this directory;
  // members are built in this order and destroyed in reverse.
  TempDir dir_;
  ScopedEnv caches_;
  std::shared_ptr<kui::Window> window_;
  std::shared_ptr<kestrun::KTCollapsibleField> to_;
};

TEST_F(RecipientFieldWindowTest, TypingShowsTheCompletionListAndReturnMakesTheToken) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  // The field has to hold the keyboard focus before the first key goes in, or the typed letters
  // would not reach it.
  window_->makeKeyWindow();
  ASSERT_TRUE(window_->makeFirstResponder(&field()));
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*window_);
  EXPECT_TRUE(canvas->natives().empty()) << "the kit draws the field while it is edited";

  kui::testing::RealInput input(*window_);
  for (const char* key : {"a", "n", "n"}) ASSERT_TRUE(input.key(key));
  ASSERT_TRUE(kui::testing::waitFor([&] { return field().string() == "ann"; }));
  // The list of the last query: Ann Lee, Anna Berg and Joanne Hart, the first highlighted.
  const auto listed = [&] {
    std::vector<std::string> addresses;
    const std::shared_ptr<kestrun::ContactDropdownWindowController>& dropdown = field().activeDropdown();
    if (!dropdown) return addresses;
    for (int64_t row = 0; row < dropdown->tableView()->numberOfRows(); ++row) {
      std::optional<kestrun::QueryObject> object = dropdown->handler()->objectAtIndex(static_cast<size_t>(row));
      const auto* contact = object ? std::get_if<kestrun::Contact>(&*object) : nullptr;
      // A row that is no contact is listed as an empty address, so it breaks the comparison with
      // the wanted list instead of being passed over.
      addresses.push_back(contact ? contact->emailAddress() : "");
    }
    return addresses;
  };
  // In sorted order, as the shown addresses are sorted before comparing: "ann.lee" comes before
  // "anna.berg" because '.' sorts before 'a'. The order of the rows themselves is not checked.
  const std::vector<std::string> wanted{"ann.lee@harbour.example", "anna.berg@relay.example",
                                        "joanne@lantern.example"};
  // All conditions must hold in the same poll: the right contacts, a popover that is mapped, and a
  // highlighted row. Rows without a visible list, or a list left from an earlier letter, keep it
  // waiting.
  EXPECT_TRUE(kui::testing::waitFor([&] {
    std::vector<std::string> shown = listed();
    std::sort(shown.begin(), shown.end());
    GtkWidget* list = listWidget();
    return shown == wanted && list != nullptr && gtk_widget_get_mapped(list) &&
           field().activeDropdown()->currentlySelectedContact();
  })) << ::testing::PrintToString(listed());
  const std::shared_ptr<kestrun::ContactDropdownWindowController> dropdown = field().activeDropdown();
  ASSERT_TRUE(dropdown);
  // Copied before Return is pressed, since the dropdown is gone afterwards and the token is
  // compared with this contact.
  const std::optional<kestrun::Contact> highlighted = dropdown->currentlySelectedContact();
  ASSERT_TRUE(highlighted);
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  if (std::optional<kui::testing::Picture> picture = kui::testing::capture(*window_)) {
    kui::testing::savePicture(*picture, "recipient-field-typed");
  }
  if (std::optional<kui::testing::Picture> picture = kui::testing::capture(listWidget())) {
    kui::testing::savePicture(*picture, "recipient-field-list");
  }

  ASSERT_TRUE(input.key("Return"));
  ASSERT_TRUE(kui::testing::waitFor([&] { return field().hasToken(); }));
  EXPECT_EQ(field().emails(), std::vector<std::string>{highlighted->emailAddress()});
  EXPECT_EQ(field().contiguousStringContaingCursor(), "") << "the typed text went";
  EXPECT_FALSE(field().activeDropdown());
  EXPECT_EQ(window_->firstResponder(), &field()) << "the keyboard stays in the field";
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  if (std::optional<kui::testing::Picture> picture = kui::testing::capture(*window_)) {
    kui::testing::savePicture(*picture, "recipient-field-token");
  }
}

}  // namespace
}  // namespace kestrun_test
