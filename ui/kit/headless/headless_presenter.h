// The presenter of tests: alerts, file panels and pop-up menus are answered at once from a queue
// of scripted answers that the test fills, in order; each presentation is recorded. An
// alert, panel or menu that finds no answer queued, or one of another kind, fails loudly: the
// failure handler gets a description naming what appeared (an alert's message text), and the
// continuation never runs, as with a user who never answers. The default handler logs the
// description and aborts; tests install their own (testing/scripted_answers.h).
//
// A menu may instead be held open (ScriptedAnswer::holdMenuOpen): it answers only when the test
// picks from it (answerHeldMenu), so that what happens while a user reads a menu (an update
// arriving) can happen in between, as with a real menu, which answers on a later turn.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/internal/presenter.h"

namespace kui {

struct ScriptedAnswer {
  enum class Kind { kAlert, kOpenPanel, kSavePanel, kMenu };

  Kind kind = Kind::kAlert;
  // Alerts: the button pressed, by index among the buttons shown or by title.
  std::optional<size_t> button;
  std::optional<std::string> buttonTitle;
  bool suppress = false;  // the suppression check box left ticked
  // Panels: the files chosen; cancelled when `cancel` is set.
  std::vector<std::string> paths;
  bool cancel = false;
  // Menus: the item chosen; none dismisses the menu. A held menu waits for answerHeldMenu.
  std::optional<size_t> item;
  bool hold = false;

  static ScriptedAnswer pressButton(size_t index, bool suppress = false);
  static ScriptedAnswer pressButtonTitled(std::string title, bool suppress = false);
  static ScriptedAnswer open(std::vector<std::string> paths);
  static ScriptedAnswer saveAs(std::string path);
  static ScriptedAnswer cancelPanel(Kind kind);
  static ScriptedAnswer chooseItem(std::optional<size_t> item);
  static ScriptedAnswer holdMenuOpen();
};

// What was shown, in order.
struct Presentation {
  ScriptedAnswer::Kind kind = ScriptedAnswer::Kind::kAlert;
  std::string messageText;           // alerts
  std::string informativeText;       // alerts
  std::vector<std::string> buttons;  // alerts: the titles; menus: the item titles
  bool asSheet = false;
  int64_t response = 0;  // the answer given
};

class HeadlessPresenter : public Presenter {
 public:
  using FailureHandler = std::function<void(const std::string& description)>;

  void queue(ScriptedAnswer answer) { answers_.push_back(std::move(answer)); }
  size_t pendingAnswers() const { return answers_.size(); }
  const std::vector<Presentation>& presentations() const { return presentations_; }
  void setFailureHandler(FailureHandler handler) { failure_ = std::move(handler); }
  bool hasHeldMenu() const { return static_cast<bool>(heldMenu_); }
  // Answers the menu held open with the item chosen (none dismisses it); false when no menu is
  // held.
  bool answerHeldMenu(std::optional<size_t> item);

  void runAlert(const std::shared_ptr<Alert>& alert, Window* sheetParent, Response answer) override;
  void runOpenPanel(const std::shared_ptr<OpenPanel>& panel, Window* sheetParent, Response answer) override;
  void runSavePanel(const std::shared_ptr<SavePanel>& panel, Window* sheetParent, Response answer) override;
  void popUpMenu(const std::shared_ptr<Menu>& menu, View& view, Point location,
                 std::function<void(std::optional<size_t>)> answer) override;

 private:
  // The next answer when it is of the kind; otherwise the failure, and none.
  std::optional<ScriptedAnswer> next(ScriptedAnswer::Kind kind, const std::string& what);
  void fail(const std::string& problem);
  void runPanel(SavePanel& panel, ScriptedAnswer::Kind kind, Window* sheetParent, const Response& answer);

  std::deque<ScriptedAnswer> answers_;
  std::vector<Presentation> presentations_;
  FailureHandler failure_;
  std::function<void(std::optional<size_t>)> heldMenu_;
};

}  // namespace kui
