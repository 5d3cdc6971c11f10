// Answers a test's alerts, file panels and pop-up menus from a queue, in order, through a fresh
// headless presenter installed for the scope (headless/headless_presenter.h). One that appears
// with no answer queued fails the test with what appeared (an alert's message text); answers left
// over when the scope ends fail it too, and so does a menu still held open.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/headless/headless_presenter.h"

namespace kui::testing {

class ScriptedAnswers {
 public:
  ScriptedAnswers() : presenter_(std::make_shared<HeadlessPresenter>()) {
    presenter_->setFailureHandler([](const std::string& problem) { ADD_FAILURE() << problem; });
    Presenter::setCurrent(presenter_);
  }
  ~ScriptedAnswers() {
    if (presenter_->pendingAnswers() > 0) {
      ADD_FAILURE() << presenter_->pendingAnswers() << " scripted answers were never asked for";
    }
    if (presenter_->hasHeldMenu()) ADD_FAILURE() << "a menu held open was never answered";
    Presenter::setCurrent(nullptr);
  }
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  void queue(ScriptedAnswer answer) { presenter_->queue(std::move(answer)); }
  const std::vector<Presentation>& presentations() const { return presenter_->presentations(); }
  HeadlessPresenter& presenter() const { return *presenter_; }
  // Picks from the menu held open (ScriptedAnswer::holdMenuOpen); false when none is.
  bool answerHeldMenu(std::optional<size_t> item) { return presenter_->answerHeldMenu(item); }

 private:
  std::shared_ptr<HeadlessPresenter> presenter_;
};

}  // namespace kui::testing
