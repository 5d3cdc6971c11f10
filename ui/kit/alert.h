// A modal alert: a message, an informative text, a style, up to three buttons and an optional
// suppression check box ("Do not show this message again"), shown by the presenter (internal/presenter.h)
// as an application-modal alert (runModal) or as a sheet of a window (beginSheetModalForWindow).
// Either way the answer comes through the completion, once, with the response of the button the
// user pressed.
//
// Two forms of answers, as the application uses both:
// - Buttons added with addButtonWithTitle answer kAlertFirstButtonReturn (1000), 1001 and 1002 in
//   the order they were added. An alert without buttons gets one, "OK".
// - alertWithMessageText makes the older form: its default, alternate and other buttons (in that
//   order; a missing title leaves a button out, a missing default is "OK") answer
//   kAlertDefaultReturn (1), kAlertAlternateReturn (0) and kAlertOtherReturn (-1).
//
// The suppression check box's state (0 or 1) is read after the answer.
//
// Ownership: alerts are made with create() or alertWithMessageText and held by the presenter while
// they show. Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kui {

class Window;

enum class AlertStyle : int { kWarning = 0, kInformational = 1, kCritical = 2 };

constexpr int64_t kAlertFirstButtonReturn = 1000;
constexpr int64_t kAlertSecondButtonReturn = 1001;
constexpr int64_t kAlertThirdButtonReturn = 1002;
constexpr int64_t kAlertDefaultReturn = 1;
constexpr int64_t kAlertAlternateReturn = 0;
constexpr int64_t kAlertOtherReturn = -1;

class Alert : public std::enable_shared_from_this<Alert> {
 public:
  static constexpr size_t kMaximumButtons = 3;

  static std::shared_ptr<Alert> create();
  static std::shared_ptr<Alert> alertWithMessageText(std::string message,
                                                     std::optional<std::string> defaultButton,
                                                     std::optional<std::string> alternateButton,
                                                     std::optional<std::string> otherButton,
                                                     std::string informativeText);

  const std::string& messageText() const { return message_; }
  void setMessageText(std::string text) { message_ = std::move(text); }
  const std::string& informativeText() const { return informative_; }
  void setInformativeText(std::string text) { informative_ = std::move(text); }
  AlertStyle alertStyle() const { return style_; }
  void setAlertStyle(AlertStyle style) { style_ = style; }

  // Adds a button; a fourth one is refused (logged) and answers false.
  bool addButtonWithTitle(std::string title);
  // The titles, first button first ("OK" alone when none was added).
  std::vector<std::string> buttonTitles() const;
  // The response of the button at `index` in this alert's form.
  int64_t responseForButton(size_t index) const;
  bool isLegacyForm() const { return legacy_; }

  bool showsSuppressionButton() const { return showsSuppression_; }
  void setShowsSuppressionButton(bool shows) { showsSuppression_ = shows; }
  int suppressionButtonState() const { return suppressionState_; }
  // Set by the presenter as the user left the check box.
  void setSuppressionButtonState(int state) { suppressionState_ = state; }

  void runModal(std::function<void(int64_t response)> completion);
  void beginSheetModalForWindow(Window& window, std::function<void(int64_t response)> completion);

 private:
  Alert() = default;

  std::string message_;
  std::string informative_;
  AlertStyle style_ = AlertStyle::kWarning;
  std::vector<std::string> buttons_;
  bool legacy_ = false;
  bool showsSuppression_ = false;
  int suppressionState_ = 0;
};

}  // namespace kui
