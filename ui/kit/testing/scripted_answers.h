// Answers a test's alerts, file panels and pop-up menus from a queue, in order, through a fresh
// headless presenter installed for the scope (headless/headless_presenter.h). One that appears
// with no answer queued fails the test with what appeared (an alert's message text); answers left
// over when the scope ends fail it too.
#pragma once

#include <gtest/gtest.h>

#include <memory>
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
    Presenter::setCurrent(nullptr);
  }
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  void queue(ScriptedAnswer answer) { presenter_->queue(std::move(answer)); }
  const std::vector<Presentation>& presentations() const { return presenter_->presentations(); }
  HeadlessPresenter& presenter() const { return *presenter_; }

 private:
  std::shared_ptr<HeadlessPresenter> presenter_;
};

}  // namespace kui::testing
