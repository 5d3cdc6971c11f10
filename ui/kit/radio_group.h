// A column of radio buttons of which one is on: choosing one turns the others off and sends the
// group's action. The buttons are made by the group (addRadioButton), or by its user when they
// draw themselves (addRadioButtonView), and stacked from the top, `spacing` apart, each as high
// as its content; a tag names each choice.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/button.h"
#include "ui/kit/control.h"

namespace kui {

class RadioGroup : public Control {
 public:
  using Control::Control;
  ~RadioGroup() override;

  // Adds a radio button at the bottom and returns it, so that its look can be set.
  std::shared_ptr<Button> addRadioButton(std::string title, int64_t tag);
  // Adds a button made elsewhere (a subclass that draws itself) at the bottom; the group makes it a
  // radio button, takes its target and action, and gives it the tag.
  void addRadioButtonView(const std::shared_ptr<Button>& button, int64_t tag);
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);

  // -1 while none is on.
  int64_t selectedRow() const;
  int64_t selectedTag() const;
  // Turns the button at `row` on and the others off, without sending the action.
  void selectCellAtRow(int64_t row);
  bool selectCellWithTag(int64_t tag);

  void setEnabled(bool enabled) override;
  void layout() override;
  Size intrinsicContentSize() const override;

 private:
  std::vector<std::shared_ptr<Button>> buttons_;
  double spacing_ = 4;
};

}  // namespace kui
