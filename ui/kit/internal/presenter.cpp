#include "ui/kit/internal/presenter.h"

#include <utility>

#include "ui/kit/headless/headless_presenter.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace {

ProcessSlot<Presenter>& slot() {
  // Never destroyed: windows may tell it of changes at exit.
  static auto* const current = new ProcessSlot<Presenter>(std::make_shared<HeadlessPresenter>());
  return *current;
}

}  // namespace

std::shared_ptr<Presenter> Presenter::current() { return slot().get(); }

void Presenter::setCurrent(std::shared_ptr<Presenter> presenter) {
  slot().set(presenter ? std::move(presenter) : std::make_shared<HeadlessPresenter>());
}

}  // namespace kui
