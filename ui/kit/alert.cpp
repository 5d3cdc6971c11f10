/*
 * Builds an alert's content and hands it to the current presenter, which receives the completion
 * too. Two forms share one button list: titles added one at a time, or the three fixed places
 * filled by alertWithMessageText, where an empty string marks a place without a button.
 * buttonTitles leaves those places out, so responseForButton has to map a shown index back to its
 * place.
 */
#include "ui/kit/alert.h"

#include <utility>

#include "ui/kit/internal/presenter.h"
#include "ui/kit/log.h"

namespace kui {

std::shared_ptr<Alert> Alert::create() { return std::shared_ptr<Alert>(new Alert); }

std::shared_ptr<Alert> Alert::alertWithMessageText(std::string message,
                                                   std::optional<std::string> defaultButton,
                                                   std::optional<std::string> alternateButton,
                                                   std::optional<std::string> otherButton,
                                                   std::string informativeText) {
  std::shared_ptr<Alert> alert = create();
  alert->legacy_ = true;
  alert->message_ = std::move(message);
  alert->informative_ = std::move(informativeText);
  alert->buttons_.push_back(defaultButton && !defaultButton->empty() ? std::move(*defaultButton) : "OK");
  // The other button keeps its place (and its answer) even without an alternate one.
  alert->buttons_.push_back(alternateButton ? std::move(*alternateButton) : "");
  alert->buttons_.push_back(otherButton ? std::move(*otherButton) : "");
  return alert;
}

bool Alert::addButtonWithTitle(std::string title) {
  // An alert from alertWithMessageText already fills three places, blank ones included, so it
  // refuses any further button. The limit also keeps slot within kLegacy in responseForButton.
  if (buttons_.size() >= kMaximumButtons) {
    Log::error("an alert has at most three buttons: \"" + title + "\" is not added");
    return false;
  }
  buttons_.push_back(std::move(title));
  return true;
}

std::vector<std::string> Alert::buttonTitles() const {
  if (buttons_.empty()) return {"OK"};
  std::vector<std::string> titles;
  for (const std::string& title : buttons_) {
    if (!title.empty()) titles.push_back(title);
  }
  return titles;
}

int64_t Alert::responseForButton(size_t index) const {
  if (!legacy_) return kAlertFirstButtonReturn + static_cast<int64_t>(index);
  // The index counts the buttons shown; a missing alternate button shifts the other one.
  size_t slot = 0;
  // With the places "OK", "" and "Quit", index 1 passes over the blank and stops at slot 2, so
  // "Quit" answers -1. An index past the shown buttons leaves slot at 0, the default answer.
  for (size_t i = 0, shown = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].empty()) continue;
    if (shown++ == index) {
      slot = i;
      break;
    }
  }
  static constexpr int64_t kLegacy[] = {kAlertDefaultReturn, kAlertAlternateReturn, kAlertOtherReturn};
  return kLegacy[slot];
}

void Alert::runModal(std::function<void(int64_t)> completion) {
  // shared_from_this needs an existing shared_ptr owner; the private constructor and create() see
  // to that.
  Presenter::current()->runAlert(shared_from_this(), nullptr, std::move(completion));
}

void Alert::beginSheetModalForWindow(Window& window, std::function<void(int64_t)> completion) {
  Presenter::current()->runAlert(shared_from_this(), &window, std::move(completion));
}

}  // namespace kui
