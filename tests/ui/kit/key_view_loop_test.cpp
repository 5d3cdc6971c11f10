// The key view loop made from a window's layout: reading order in window coordinates, what is
// taken in and what is left out, and Tab following the loop.
#include "ui/kit/key_view_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace {

using kui::Rect;
using kui::View;
using kui::Window;

class Field : public View {
 public:
  Field(std::string name, const Rect& frame, bool accepts = true)
      : View(frame), name(std::move(name)), accepts_(accepts) {}
  bool acceptsFirstResponder() const override { return accepts_; }
  const std::string name;

 private:
  bool accepts_;
};

std::shared_ptr<Field> add(View& parent, const std::string& name, const Rect& frame, bool accepts = true) {
  auto field = std::make_shared<Field>(name, frame, accepts);
  parent.addSubview(field);
  return field;
}

// The names met going along the loop from `from`, until it comes back or ends.
std::vector<std::string> loopFrom(View* from) {
  std::vector<std::string> names;
  View* v = from;
  do {
    names.push_back(static_cast<Field*>(v)->name);
    v = v->nextKeyView();
  } while (v != nullptr && v != from && names.size() < 20);
  if (v == nullptr) names.push_back("(end)");
  return names;
}

TEST(KeyViewLoopTest, ChainsTheFieldsInReadingOrderInWindowCoordinates) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 460), kui::kWindowStyleTitled);
  View& content = *window->contentView();
  // Added out of order; a container moves its field below the one at y 50.
  auto container = std::make_shared<View>(Rect(0, 100, 320, 100));
  content.addSubview(container);
  auto password = add(*container, "password", Rect(20, 0, 200, 24));
  auto right = add(content, "right", Rect(200, 10, 80, 24));
  auto email = add(content, "email", Rect(20, 50, 200, 24));
  auto left = add(content, "left", Rect(20, 10, 80, 24));
  add(content, "hidden", Rect(20, 300, 80, 24))->setHidden(true);
  auto label = add(content, "label", Rect(20, 250, 80, 24), false);
  // A view that takes the keyboard keeps its inner parts out of the loop.
  auto outer = add(content, "outer", Rect(20, 400, 200, 40));
  auto inner = add(*outer, "inner", Rect(0, 0, 50, 20));

  kui::recalculateKeyViewLoop(*window);
  EXPECT_EQ(loopFrom(left.get()), (std::vector<std::string>{"left", "right", "email", "password", "outer"}));
  EXPECT_EQ(label->nextKeyView(), nullptr);
  EXPECT_EQ(inner->nextKeyView(), nullptr);

  // Tab follows it, and comes round from the last to the first.
  ASSERT_TRUE(window->makeFirstResponder(email.get()));
  ASSERT_TRUE(window->selectNextKeyView(email.get()));
  EXPECT_EQ(window->firstResponder(), password.get());
  ASSERT_TRUE(window->selectNextKeyView(outer.get()));
  EXPECT_EQ(window->firstResponder(), left.get());
}

TEST(KeyViewLoopTest, NewContentMakesANewLoop) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 460), kui::kWindowStyleTitled);
  auto first = std::make_shared<View>(Rect(0, 0, 320, 460));
  auto only = add(*first, "only", Rect(20, 20, 80, 24));
  window->setContentView(first);
  kui::recalculateKeyViewLoop(*window);
  EXPECT_EQ(loopFrom(only.get()), std::vector<std::string>{"only"});

  auto second = std::make_shared<View>(Rect(0, 0, 320, 460));
  auto lower = add(*second, "lower", Rect(20, 80, 80, 24));
  auto upper = add(*second, "upper", Rect(20, 20, 80, 24));
  window->setContentView(second);
  kui::recalculateKeyViewLoop(*window);
  EXPECT_EQ(loopFrom(upper.get()), (std::vector<std::string>{"upper", "lower"}));
}

// A view that takes the keyboard as a whole has its own fields chained among themselves, in reading
// order; the window's loop still passes it as one stop.
TEST(KeyViewLoopTest, AFormInAnotherWindowChainsItsOwnFields) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 460), kui::kWindowStyleTitled);
  View& content = *window->contentView();
  auto search = add(content, "search", Rect(20, 10, 200, 24));
  auto form = add(content, "form", Rect(0, 100, 320, 200));
  auto body = add(*form, "body", Rect(20, 80, 200, 100));
  auto to = add(*form, "to", Rect(20, 10, 200, 24));
  auto subject = add(*form, "subject", Rect(20, 40, 200, 24));
  kui::recalculateKeyViewLoop(*window);

  kui::recalculateKeyViewLoop(*form);
  EXPECT_EQ(loopFrom(to.get()), (std::vector<std::string>{"to", "subject", "body"}));
  EXPECT_EQ(loopFrom(search.get()), (std::vector<std::string>{"search", "form"}));
  ASSERT_TRUE(window->makeFirstResponder(to.get()));
  ASSERT_TRUE(window->selectNextKeyView(to.get()));
  EXPECT_EQ(window->firstResponder(), subject.get());
}

}  // namespace
