// The signature editor in a real window (WebKitGTK): a text with quotes, a backslash and letters
// beyond ASCII goes into the page and comes back intact; a text given before the page loaded shows
// once it has; a link clicked through the X server, or activated by a script, opens nothing; a
// stored picture's error handler and a stored script run nothing; a PNG file dropped on the page
// brings the alert and leaves the signature as it was. The pictures are kept for a developer to
// look at. The whole section, over a core that holds two accounts, draws both of its modes, and
// letters the first account's page holds unreported when the pop-up switches are stored as its.
// A read right after the last keys GTK gave the page holds every letter.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/accounts_preferences.h"
#include "app/preferences/edit_signature_cell_view.h"
#include "app/preferences/signature_view.h"
#include "jsonette/json.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/seeded_accounts_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using jsonette::Json;
using kui::testing::waitFor;

constexpr char kWorld[] = "kestrun";
constexpr char kAwkward[] = "a \"b\" \\ c \xC3\xA9 \xF0\x9F\x98\x80";  // a "b" \ c é 😀

// Stands between the page and the editor: hears every navigation the engine offers and the
// editor's answer.
class NavigationWitness : public kui::WebViewDelegate {
 public:
  explicit NavigationWitness(kui::WebViewDelegate* editor) : editor_(editor) {}

  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override {
    const kui::NavigationPolicy policy = editor_->decidePolicyForNavigationAction(view, action);
    offered.push_back({action.url, policy});
    return policy;
  }
  void didFinishLoad(kui::WebView& view, bool mainFrame) override { editor_->didFinishLoad(view, mainFrame); }
  bool performDrop(kui::WebView& view, const kui::DraggingInfo& info) override {
    return editor_->performDrop(view, info);
  }

  kui::WebViewDelegate* editor() const { return editor_; }

  std::vector<std::pair<std::string, kui::NavigationPolicy>> offered;

 private:
  kui::WebViewDelegate* editor_;
};

class SignatureEditorRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.signature-editor-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
  }
  void TearDown() override {
    if (window_) window_->close();
    cell_.reset();
    kui::Bundle::setMain(nullptr);
  }

  // An editor in a window of its size; `before` runs before the page has loaded.
  void open(const std::function<void(EditSignatureCellView&)>& before = nullptr) {
    cell_ = std::make_shared<EditSignatureCellView>(kui::Rect{0, 0, 448, 240});
    if (before) before(*cell_);
    window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 448, 240), kui::kWindowStyleTitled);
    window_->setContentView(cell_);
    ASSERT_TRUE(kui::testing::showAndWait(window_));
    ASSERT_TRUE(waitFor([&] { return cell_->hasLoaded(); }));
  }

  // A script's result in our world, once it comes; null on an error.
  Json evaluate(const std::string& script) {
    auto answer = std::make_shared<std::optional<Json>>();
    cell_->webView()->webView().evaluate(script, kWorld, [answer](const kui::WebResult& result) {
      *answer = result.ok() ? result.value : Json();
    });
    EXPECT_TRUE(waitFor([&] { return answer->has_value(); })) << script;
    return answer->value_or(Json());
  }
  std::string pageText() { return evaluate("getText()").string_value(); }

  // Gives the editor a text and waits until the page has taken it (our setText, counted).
  void give(const std::string& text) {
    ASSERT_TRUE(evaluate("if (!window.__taken) { window.__taken = 0; var set = window.setText; "
                         "window.setText = function (t) { set(t); window.__taken += 1; }; } window.__taken")
                    .is_number());
    const double before = evaluate("window.__taken").number_value();
    cell_->setText(text, "");
    ASSERT_TRUE(waitFor([&] { return evaluate("window.__taken").number_value() > before; })) << text;
  }

  // The point in the window just past the text's last letter, where a click puts the caret at the
  // end (a caret the editor put in instead would be at the start).
  std::optional<kui::Point> pointPastText() {
    const Json end = evaluate(
        "(function () { var r = document.createRange(); "
        "r.selectNodeContents(document.getElementById('content')); "
        "var b = r.getBoundingClientRect(); return [b.right + 2, b.top + b.height / 2]; })()");
    if (!end.is_array() || end.array_items().size() != 2) return std::nullopt;
    return cell_->webView()->convertPointToView({end[0].number_value(), end[1].number_value()}, nullptr);
  }

  void keepPicture(const std::string& name) {
    ASSERT_TRUE(kui::testing::waitForFrame(*window_));
    std::optional<kui::testing::Picture> picture = kui::testing::capture(*window_);
    ASSERT_TRUE(picture);
    kui::testing::savePicture(*picture, name);
  }

  kestrun_test::TempDir dir_;
  std::shared_ptr<EditSignatureCellView> cell_;
  std::shared_ptr<kui::Window> window_;
};

TEST_F(SignatureEditorRealTest, AnAwkwardTextGoesInAndComesBackIntact) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(give(kAwkward));
  EXPECT_EQ(pageText(), kAwkward);
  EXPECT_EQ(cell_->text(), kAwkward);
  // The page's content is text, not markup: the quotes did not end anything.
  EXPECT_EQ(evaluate("document.getElementById('content').childNodes.length").number_value(), 1);
  ASSERT_NO_FATAL_FAILURE(keepPicture("signature-editor-awkward"));
}

TEST_F(SignatureEditorRealTest, ATextGivenBeforeTheLoadShowsAfterIt) {
  ASSERT_NO_FATAL_FAILURE(open([](EditSignatureCellView& cell) {
    EXPECT_FALSE(cell.hasLoaded());
    cell.setText("<b>Ann</b> at Kestrun", "");
  }));
  ASSERT_TRUE(waitFor([&] { return pageText() == "<b>Ann</b> at Kestrun"; })) << pageText();
  EXPECT_EQ(cell_->text(), "<b>Ann</b> at Kestrun");
  ASSERT_NO_FATAL_FAILURE(keepPicture("signature-editor-before-load"));
}

TEST_F(SignatureEditorRealTest, AClickPutsTheCaretThereAndEveryKeyTypedAfterGoesIn) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(give("Hello"));
  const std::optional<kui::Point> point = pointPastText();
  ASSERT_TRUE(point);

  kui::testing::RealInput input(*window_);
  ASSERT_TRUE(input.click(*point));
  for (const char* key : {"shift+m", "a", "y", "a"}) ASSERT_TRUE(input.key(key));
  EXPECT_TRUE(waitFor([&] { return pageText() == "HelloMaya"; })) << pageText();
  EXPECT_TRUE(waitFor([&] { return cell_->text() == "HelloMaya"; })) << cell_->text();
}

// The read that closing the preferences makes, right after GTK gave the page the last letters
// typed: the page takes its keys one at a time, later than they come, and the read holds every
// letter all the same.
TEST_F(SignatureEditorRealTest, AReadRightAfterTheLastKeysHoldsEveryLetter) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(give("Hello"));
  const std::optional<kui::Point> point = pointPastText();
  ASSERT_TRUE(point);
  kui::testing::RealInput input(*window_);
  ASSERT_TRUE(input.click(*point));
  ASSERT_TRUE(input.key("shift+m"));
  ASSERT_TRUE(waitFor([&] { return pageText() == "HelloM"; })) << pageText();

  auto& page = static_cast<kui::gtk::GtkWebView&>(cell_->webView()->webView());
  kui::testing::KeyPresses presses(GTK_WIDGET(page.webView()));
  const std::string typed = "ayabringsthecopperwire";
  ASSERT_TRUE(kui::testing::xdotool({"type", "--delay", "0", typed}));
  ASSERT_TRUE(waitFor([&] { return presses.count() == static_cast<int>(typed.size()); })) << presses.count();
  std::optional<std::string> read;
  cell_->readPage([&](const std::string& text) { read = text; });
  ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
  EXPECT_EQ(*read, "HelloM" + typed);
}

TEST_F(SignatureEditorRealTest, ALinkInTheSignatureOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Outside the editable part, as a stored signature may put it, the link is live.
  const std::string link =
      "<span contenteditable=\"false\"><a id=\"l\" href=\"https://example.com/\" style=\"font-size: 40px\">"
      "Kestrun</a></span>";
  ASSERT_NO_FATAL_FAILURE(give(link));
  const Json box = evaluate("(function () { var r = document.getElementById('l').getBoundingClientRect(); "
                            "return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  ASSERT_TRUE(box.is_array() && box.array_items().size() == 2) << box.dump();
  const kui::Point inPage{box[0].number_value(), box[1].number_value()};
  const kui::Point point = cell_->webView()->convertPointToView(inPage, nullptr);

  kui::WebView& page = cell_->webView()->webView();
  NavigationWitness witness(page.delegate());
  page.setDelegate(&witness);

  kui::testing::RealInput input(*window_);
  ASSERT_TRUE(input.click(point));
  // Held Control, a little aside: a pointer already at the point would not move, and the move waits.
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(input.click({point.x + 4, point.y}));
  ASSERT_TRUE(kui::testing::xdotool({"keyup", "ctrl"}));
  const bool asked = waitFor([&] { return !witness.offered.empty(); });
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  page.setDelegate(witness.editor());
  ASSERT_TRUE(asked) << "no navigation was offered";
  for (const auto& [url, policy] : witness.offered) {
    EXPECT_EQ(url, "https://example.com/");
    EXPECT_EQ(policy, kui::NavigationPolicy::kIgnore) << url;
  }
  EXPECT_EQ(evaluate("location.href").string_value(), "about:blank");
  EXPECT_EQ(pageText(), link);
  ASSERT_NO_FATAL_FAILURE(keepPicture("signature-editor-link"));
}

TEST_F(SignatureEditorRealTest, AStoredPicturesErrorHandlerAndScriptRunNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Our world hears the picture's error, so the test knows when the handler would have run.
  ASSERT_TRUE(evaluate("document.addEventListener('error', function () { document.body.dataset.failed = 'yes'; }, "
                       "true); true")
                  .bool_value());
  ASSERT_NO_FATAL_FAILURE(give("<img src=x onerror=\"document.title='ran'; document.body.dataset.ran='yes'\">"
                               "<script>document.title='script'</script>after"));
  ASSERT_TRUE(waitFor([&] { return evaluate("document.body.dataset.failed || ''").string_value() == "yes"; }));
  EXPECT_EQ(evaluate("document.title").string_value(), "");
  EXPECT_EQ(evaluate("document.body.dataset.ran || ''").string_value(), "");
  EXPECT_EQ(evaluate("location.href").string_value(), "about:blank");
}

TEST_F(SignatureEditorRealTest, ADroppedPngFileBringsTheAlertAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(give("kept"));
  const std::string png = dir_.file("photo.png");
  std::filesystem::copy_file(std::string(KESTRUN_BUNDLE_RESOURCES) + "/settings-checked.png", png);

  // The file as the desktop drops it on the page's widget.
  auto* web = dynamic_cast<kui::gtk::GtkWebView*>(&cell_->webView()->webView());
  ASSERT_TRUE(web);
  GtkDropTarget* target = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(web->webView()));
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
    GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
    if (GTK_IS_DROP_TARGET(controller)) target = GTK_DROP_TARGET(controller);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_TRUE(target);
  GFile* file = g_file_new_for_path(png.c_str());
  GSList* files = g_slist_append(nullptr, file);
  GdkFileList* list = gdk_file_list_new_from_list(files);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  g_value_take_boxed(&value, list);
  gboolean taken = FALSE;
  g_signal_emit_by_name(target, "drop", &value, 40.0, 40.0, &taken);
  g_value_unset(&value);
  g_slist_free(files);
  g_object_unref(file);
  EXPECT_TRUE(taken);  // taken by the editor, never by the page

  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] {
    std::vector<GtkWindow*> shown = kui::gtk::presenter()->shownAlerts();
    dialog = shown.empty() ? nullptr : shown.back();
    return dialog != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog));
  }));
  std::optional<kui::testing::Picture> picture = kui::testing::capture(GTK_WIDGET(dialog));
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "signature-editor-drop-alert");
  gchar* message = nullptr;
  gchar* informative = nullptr;
  g_object_get(dialog, "text", &message, "secondary-text", &informative, nullptr);
  EXPECT_STREQ(message, "Attachments in HTML signatures");
  EXPECT_STREQ(informative, "Kestrun doesn't support attachments in HTML signatures yet.");
  g_free(message);
  g_free(informative);
  ASSERT_TRUE(kui::testing::RealInput::clickDialogButton(dialog, "OK"));
  ASSERT_TRUE(waitFor([&] { return kui::gtk::presenter()->shownAlerts().empty(); }));

  EXPECT_EQ(pageText(), "kept");
  EXPECT_EQ(cell_->text(), "kept");
  EXPECT_EQ(evaluate("document.images.length").number_value(), 0);
}

// A page's content, once its editor has loaded.
std::string contentOf(EditSignatureCellView& cell) {
  auto answer = std::make_shared<std::optional<Json>>();
  if (!waitFor([&] { return cell.hasLoaded(); })) return "(not loaded)";
  if (!waitFor([&] {
        answer->reset();
        cell.webView()->webView().evaluate("getText()", kWorld, [answer](const kui::WebResult& result) {
          *answer = result.ok() ? result.value : Json("(error)");
        });
        return waitFor([&] { return answer->has_value(); }) && !(*answer)->string_value().empty();
      })) {
    return "(empty)";
  }
  return (*answer)->string_value();
}

// A core without a server whose store holds two accounts, as an earlier run left them, A and B,
// each with a signature of its own, shown per account.
void installTwoAccounts(const kestrun_test::TempDir& dir) {
  auto store = std::make_shared<libkestrun::MemoryStore>();
  libkestrun::JsonKvStore(store).set_json(
      libkestrun::AccountManagerImpl::kAccountsKey,
      Json(Json::array{kestrun_test::accountRecord("A", "ann@home.example", 1, "Home"),
                       kestrun_test::accountRecord("B", "bo@work.example", 1)}));
  libkestrun::Overrides overrides;
  overrides.kv_store = store;
  auto core = kestrun_test::newTestCore(dir.file("core"), std::move(overrides));
  Api::setApi(core);
  LibKestrun::setEmailSignature("<b>Ann</b>, from home", "A");
  LibKestrun::setEmailSignature("<i>Bo</i> at work", "B");
  LibKestrun::setEmailSignature("Everyone's signature", "");
  LibKestrun::setHasAccountSpecificSignatures(true);
}

TEST_F(SignatureEditorRealTest, TheSectionDrawsBothModes) {
  installTwoAccounts(dir_);

  auto section = std::make_shared<SignatureView>();
  window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 448, 336), kui::kWindowStyleTitled);
  window_->setContentView(section);
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  const std::shared_ptr<EditSpecificSignatureView>& perAccount = section->editSpecificSignatureView();
  ASSERT_TRUE(waitFor([&] { return perAccount->selectedAccountID().has_value(); }));
  // The pop-up's first account, with its own signature.
  const std::string first = perAccount->popUpButton()->allEmailAccounts().at(0).accountID();
  EXPECT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(first));
  EXPECT_EQ(contentOf(*perAccount->editSignatureCellView()), first == "A" ? "<b>Ann</b>, from home" : "<i>Bo</i> at work");
  ASSERT_NO_FATAL_FAILURE(keepPicture("signature-section-per-account"));

  LibKestrun::setHasAccountSpecificSignatures(false);
  section->refresh();
  ASSERT_TRUE(section->cellView());
  EXPECT_EQ(contentOf(*section->cellView()), "Everyone's signature");
  ASSERT_NO_FATAL_FAILURE(keepPicture("signature-section-common"));

  window_->close();
  window_.reset();
  section.reset();
  Api::shutDown();
}

// The pop-up switches to the other account right after the letters the user typed last reached
// the page, before the page reported them: they are stored with the first account's text, and the
// other account's text stays its own, through the next commit too.
TEST_F(SignatureEditorRealTest, SwitchingAccountsStoresTheLastLettersUnderTheFirstAccount) {
  installTwoAccounts(dir_);
  auto pane = PreferencePaneViewController::make<AccountsPreferencesViewController>();
  window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 900), kui::kWindowStyleTitled);
  window_->setContentView(pane->view());
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  const std::shared_ptr<EditSpecificSignatureView> perAccount =
      pane->signatureView()->editSpecificSignatureView();
  ASSERT_TRUE(waitFor([&] { return perAccount->selectedAccountID().has_value(); }));
  const std::string first = *perAccount->selectedAccountID();
  const std::string second = first == "A" ? "B" : "A";
  const std::string secondText = LibKestrun::getEmailSignatureForAccount(second);
  EditSignatureCellView& cell = *perAccount->editSignatureCellView();
  ASSERT_EQ(contentOf(cell), LibKestrun::getEmailSignatureForAccount(first));

  // Put in by a script, the letters raise no event that would report them.
  std::optional<Json> appended;
  cell.webView()->webView().evaluate("document.getElementById('content').append('Maya'); getText()", kWorld,
                                     [&](const kui::WebResult& result) { appended = result.value; });
  ASSERT_TRUE(waitFor([&] { return appended.has_value(); }));
  ASSERT_TRUE(appended->string_value().ends_with("Maya")) << appended->dump();
  ASSERT_FALSE(cell.text().ends_with("Maya"));
  const size_t secondIndex =
      perAccount->popUpButton()->allEmailAccounts().at(0).accountID() == second ? 0 : 1;
  perAccount->popUpButton()->chooseItemAtIndex(secondIndex);
  ASSERT_EQ(perAccount->selectedAccountID(), std::optional<std::string>(second));

  EXPECT_TRUE(waitFor([&] { return LibKestrun::getEmailSignatureForAccount(first) == *appended; }))
      << LibKestrun::getEmailSignatureForAccount(first);
  EXPECT_EQ(contentOf(cell), secondText);
  pane->commitChanges();
  EXPECT_TRUE(waitFor([&] { return cell.text() == secondText; })) << cell.text();
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(second), secondText);
  EXPECT_EQ(LibKestrun::getEmailSignatureForAccount(first), *appended);

  pane->tearDown();
  window_->close();
  window_.reset();
  pane.reset();
  Api::shutDown();
}

}  // namespace
}  // namespace kestrun
