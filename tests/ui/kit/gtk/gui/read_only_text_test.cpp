// A text only to read, in a real window: clicks on its link reach the delegate every time (also
// once the view has the keyboard, where an editable view would be the native editor's), a drag
// selects, and the link shows blue and underlined.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/text_view.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

class LinkClicks : public TextViewDelegate {
 public:
  bool clickedOnLink(TextView&, const std::string& link, size_t) override {
    links.push_back(link);
    return true;
  }
  std::vector<std::string> links;
};

TEST(ReadOnlyTextWindowTest, LinkClicksReachTheDelegateAndADragSelects) {
  ASSERT_TRUE(installRealBackend());
  auto window = std::make_shared<Window>(Rect(100, 100, 420, 120), kWindowStyleTitled);
  auto view = std::make_shared<TextView>(Rect(10, 10, 400, 100));
  view->setEditable(false);
  TextAttributes plain;
  plain.font = Font{"Helvetica Neue", 16};
  plain.foregroundColor = Color::black();
  TextAttributes link = plain;
  link.foregroundColor = Color::rgb255(0, 122, 255);
  link.underlineStyle = 1;
  link.link = "https://a.example/x";
  AttributedText text("open ", plain);
  text.append("www.tucan.ie", link);  // no letter reaches below the baseline
  text.append(" now and then", plain);
  view->setAttributedString(text);
  LinkClicks clicks;
  view->setDelegate(&clicks);
  window->contentView()->addSubview(view);
  ASSERT_TRUE(showAndWait(window));

  // Inside the link, halfway along it.
  double before = TextMeasurer::current()->lineWidth(AttributedText("open ", plain));
  double into = TextMeasurer::current()->lineWidth(AttributedText("open www.tucan.ie", plain));
  Point onLink{10 + (before + into) / 2, 10 + 10};
  RealInput input(*window);
  ASSERT_TRUE(input.click(onLink));
  ASSERT_TRUE(waitFor([&] { return clicks.links.size() == 1; }));
  EXPECT_EQ(window->firstResponder(), view.get());
  ASSERT_TRUE(waitForFrame(*window));
  EXPECT_TRUE(gtk::presenter()->canvasOf(*window)->natives().empty()) << "no native editor over it";
  ASSERT_TRUE(input.click(onLink));
  ASSERT_TRUE(waitFor([&] { return clicks.links.size() == 2; }));
  EXPECT_EQ(clicks.links[1], "https://a.example/x");

  std::optional<Picture> picture = capture(*window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "read-only-text-link");
  // The link's underline: blue pixels in the row below its baseline, none below the plain words.
  const int baseline = 10 + static_cast<int>(std::ceil(view->lineFragments().lines.at(0).baseline));
  auto blueBelow = [&](double x0, double x1) {
    int count = 0;
    for (int y = baseline; y < baseline + 5; ++y) {
      for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
        uint32_t pixel = picture->at(x, y);
        count += Picture::channel(pixel, 3) > 200 && Picture::channel(pixel, 1) < 100;
      }
    }
    return count;
  };
  EXPECT_GT(blueBelow(10 + before, 10 + into), 10);
  EXPECT_EQ(blueBelow(10, 10 + before - 2), 0);

  // A drag over "open" selects it.
  ASSERT_TRUE(input.drag({11, 20}, {10 + before - 4, 20}, 4));
  ASSERT_TRUE(waitFor([&] { return view->selectedRange().length == 4; }));
  EXPECT_EQ(view->selectedRange().location, 0u);
  EXPECT_EQ(clicks.links.size(), 2u);
  view->setDelegate(nullptr);
}

}  // namespace
}  // namespace kui::testing
