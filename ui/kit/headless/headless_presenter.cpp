/*
 * Plays the user for alerts, file panels and menus: each presentation takes the front scripted
 * answer from a queue, is recorded, and then has its continuation called before the presenting
 * call returns. A menu can instead leave its continuation stored until the test answers it. When
 * the queue is empty, its front is of another kind or the answer does not fit, the failure path
 * runs and the continuation is dropped.
 */
#include "ui/kit/headless/headless_presenter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ui/kit/alert.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/log.h"
#include "ui/kit/menu.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

const char* kindName(ScriptedAnswer::Kind kind) {
  switch (kind) {
    case ScriptedAnswer::Kind::kAlert:
      return "an alert";
    case ScriptedAnswer::Kind::kOpenPanel:
      return "an open panel";
    case ScriptedAnswer::Kind::kSavePanel:
      return "a save panel";
    case ScriptedAnswer::Kind::kMenu:
      return "a menu";
  }
  return "an answer";
}

}  // namespace

// The kind stays at its default, kAlert, which is what runAlert asks the queue for.
ScriptedAnswer ScriptedAnswer::pressButton(size_t index, bool suppress) {
  ScriptedAnswer answer;
  answer.button = index;
  answer.suppress = suppress;
  return answer;
}

ScriptedAnswer ScriptedAnswer::pressButtonTitled(std::string title, bool suppress) {
  ScriptedAnswer answer;
  answer.buttonTitle = std::move(title);
  answer.suppress = suppress;
  return answer;
}

ScriptedAnswer ScriptedAnswer::open(std::vector<std::string> paths) {
  ScriptedAnswer answer;
  answer.kind = Kind::kOpenPanel;
  answer.paths = std::move(paths);
  return answer;
}

ScriptedAnswer ScriptedAnswer::saveAs(std::string path) {
  ScriptedAnswer answer;
  answer.kind = Kind::kSavePanel;
  answer.paths = {std::move(path)};
  return answer;
}

// Only runPanel reads the cancel flag, so the kind is meant to be one of the two panel kinds; an
// alert would ignore the flag and press button 0.
ScriptedAnswer ScriptedAnswer::cancelPanel(Kind kind) {
  ScriptedAnswer answer;
  answer.kind = kind;
  answer.cancel = true;
  return answer;
}

ScriptedAnswer ScriptedAnswer::chooseItem(std::optional<size_t> item) {
  ScriptedAnswer answer;
  answer.kind = Kind::kMenu;
  answer.item = item;
  return answer;
}

ScriptedAnswer ScriptedAnswer::holdMenuOpen() {
  ScriptedAnswer answer;
  answer.kind = Kind::kMenu;
  answer.hold = true;
  return answer;
}

// An answer of the wrong kind is left at the front of the queue, so a later presentation of its
// kind can still take it.
std::optional<ScriptedAnswer> HeadlessPresenter::next(ScriptedAnswer::Kind kind, const std::string& what) {
  std::string problem;
  if (answers_.empty()) {
    problem = what + " appeared with no answer queued";
  } else if (answers_.front().kind != kind) {
    problem = what + " appeared where " + kindName(answers_.front().kind) + " was expected";
  } else {
    ScriptedAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  fail(problem);
  return std::nullopt;
}

// Returns when a handler is installed and that handler returns, so callers must stop by themselves
// after calling it.
void HeadlessPresenter::fail(const std::string& problem) {
  if (failure_) {
    failure_(problem);
    return;
  }
  Log::error(problem);
  std::abort();
}

void HeadlessPresenter::runAlert(const std::shared_ptr<Alert>& alert, Window* sheetParent, Response answer) {
  std::vector<std::string> titles = alert->buttonTitles();
  Presentation shown{ScriptedAnswer::Kind::kAlert, alert->messageText(),
                     alert->informativeText(),     titles,
                     sheetParent != nullptr,       0};
  std::optional<ScriptedAnswer> scripted =
      next(ScriptedAnswer::Kind::kAlert, "an alert \"" + alert->messageText() + "\"");
  if (!scripted) {
    presentations_.push_back(std::move(shown));
    return;
  }
  // With neither index nor title scripted, the first button is pressed; a title overrides an
  // index.
  size_t index = scripted->button.value_or(0);
  if (scripted->buttonTitle) {
    auto found = std::find(titles.begin(), titles.end(), *scripted->buttonTitle);
    // A title not found gives titles.size(), which the range check below rejects. With buttons
    // "OK" and "Cancel", "Cancel" gives 1 and "Save" gives 2, which fails.
    index = static_cast<size_t>(found - titles.begin());
  }
  if (index >= titles.size()) {
    std::string problem =
        "the alert \"" + alert->messageText() + "\" has no button " +
        (scripted->buttonTitle ? "\"" + *scripted->buttonTitle + "\"" : std::to_string(index));
    presentations_.push_back(std::move(shown));
    fail(problem);
    return;
  }
  // Set before the continuation runs, so that it can read the state of the check box.
  if (alert->showsSuppressionButton()) alert->setSuppressionButtonState(scripted->suppress ? 1 : 0);
  shown.response = alert->responseForButton(index);
  // Recorded before answering, because the continuation may present something else, which must
  // come later in the list. The response is then read from the local copy, as a growing vector
  // would invalidate a reference into it.
  presentations_.push_back(shown);
  if (answer) answer(shown.response);
}

void HeadlessPresenter::runPanel(SavePanel& panel, ScriptedAnswer::Kind kind, Window* sheetParent,
                                 const Response& answer) {
  Presentation shown{kind, panel.message(), panel.title(), {}, sheetParent != nullptr, 0};
  std::optional<ScriptedAnswer> scripted =
      next(kind, std::string(kindName(kind)) + " \"" + panel.message() + "\"");
  if (!scripted) {
    presentations_.push_back(std::move(shown));
    return;
  }
  // A cancelled panel keeps whatever URLs it had; otherwise they are set before the continuation,
  // which may read them.
  if (!scripted->cancel) panel.setChosenURLs(scripted->paths);
  shown.response = scripted->cancel ? kModalResponseCancel : kModalResponseOK;
  presentations_.push_back(shown);
  if (answer) answer(shown.response);
}

void HeadlessPresenter::runOpenPanel(const std::shared_ptr<OpenPanel>& panel, Window* sheetParent,
                                     Response answer) {
  runPanel(*panel, ScriptedAnswer::Kind::kOpenPanel, sheetParent, answer);
}

void HeadlessPresenter::runSavePanel(const std::shared_ptr<SavePanel>& panel, Window* sheetParent,
                                     Response answer) {
  runPanel(*panel, ScriptedAnswer::Kind::kSavePanel, sheetParent, answer);
}

void HeadlessPresenter::popUpMenu(const std::shared_ptr<Menu>& menu, View&, Point,
                                  std::function<void(std::optional<size_t>)> answer) {
  Presentation shown{ScriptedAnswer::Kind::kMenu, menu->title(), "", {}, false, 0};
  for (const std::shared_ptr<MenuItem>& item : menu->items()) shown.buttons.push_back(item->title());
  std::optional<ScriptedAnswer> scripted =
      next(ScriptedAnswer::Kind::kMenu, "a menu \"" + menu->title() + "\"");
  // Recorded whether or not an answer was found; the response stays 0 for menus, as the chosen
  // item goes only to the continuation.
  presentations_.push_back(shown);
  if (!scripted || !answer) return;
  if (!scripted->hold) {
    answer(scripted->item);
    return;
  }
  // One menu can be held at a time. A second one fails and its continuation is dropped, while the
  // first stays held.
  if (heldMenu_) {
    fail("a menu \"" + menu->title() + "\" appeared while another was held open");
    return;
  }
  heldMenu_ = std::move(answer);
}

bool HeadlessPresenter::answerHeldMenu(std::optional<size_t> item) {
  if (!heldMenu_) return false;
  // The answer may open the next menu.
  std::function<void(std::optional<size_t>)> answer = std::move(heldMenu_);
  // A moved-from std::function has an unspecified value, so it is cleared explicitly, and before
  // the call, or a next menu held by the answer would be refused or wiped.
  heldMenu_ = nullptr;
  answer(item);
  return true;
}

}  // namespace kui
