// An alert shows as a GTK dialog over its window and is answered by a click the way a user answers
// it: the continuation gets the response of the button clicked, and the suppression check box's
// state is on the alert.
#include <gtest/gtest.h>

#include "ui/kit/alert.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installRealBackend());
    window = std::make_shared<Window>(Rect(0, 0, 400, 300), kWindowStyleTitled);
    ASSERT_TRUE(showAndWait(window));
  }
  void TearDown() override { window->close(); }

  // The dialog shown now, once it is on screen.
  GtkWindow* shownDialog() {
    GtkWindow* dialog = nullptr;
    waitFor([&] {
      std::vector<GtkWindow*> shown = gtk::presenter()->shownAlerts();
      dialog = shown.empty() ? nullptr : shown.back();
      return dialog != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog));
    });
    return dialog;
  }

  std::shared_ptr<Window> window;
};

TEST_F(AlertTest, AClickAnswersTheContinuationWithThatButton) {
  std::shared_ptr<Alert> alert = Alert::create();
  alert->setMessageText("Delete this draft?");
  alert->setInformativeText("The draft cannot be recovered.");
  alert->addButtonWithTitle("Delete");
  alert->addButtonWithTitle("Cancel");
  alert->setShowsSuppressionButton(true);
  std::optional<int64_t> answer;
  alert->beginSheetModalForWindow(*window, [&](int64_t response) { answer = response; });

  GtkWindow* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(gtk_widget_get_root(gtk::presenter()->canvasOf(*window)->widget())));
  EXPECT_TRUE(gtk_window_get_modal(dialog));
  std::optional<Picture> picture = capture(GTK_WIDGET(dialog));
  ASSERT_TRUE(picture);
  savePicture(*picture, "alert");
  // The title has room above it: the dialog's top rows are its plain background.
  ASSERT_GT(picture->height(), gtk::GtkPresenter::kAlertTopMargin);
  for (int y = 0; y < gtk::GtkPresenter::kAlertTopMargin / 2; ++y) {
    for (int x = 0; x < picture->width(); ++x) {
      ASSERT_EQ(picture->at(x, y), picture->at(0, 0)) << "pixel " << x << "," << y;
    }
  }
  EXPECT_FALSE(answer);

  ASSERT_TRUE(RealInput::clickDialogButton(dialog, gtk::GtkPresenter::kSuppressionTitle));
  ASSERT_TRUE(RealInput::clickDialogButton(dialog, "Cancel"));
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, kAlertSecondButtonReturn);
  EXPECT_EQ(alert->suppressionButtonState(), 1);
  EXPECT_TRUE(gtk::presenter()->shownAlerts().empty());
}

TEST_F(AlertTest, TheOlderFormAnswersItsOwnCodes) {
  std::shared_ptr<Alert> alert =
      Alert::alertWithMessageText("Send without a subject?", "Send", "Don't Send", std::nullopt, "");
  std::optional<int64_t> answer;
  alert->runModal([&](int64_t response) { answer = response; });
  GtkWindow* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(RealInput::clickDialogButton(dialog, "Don't Send"));
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, kAlertAlternateReturn);
}

}  // namespace
}  // namespace kui::testing
