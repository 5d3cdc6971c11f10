/*
 * Keeps one window in step with the welcome window controller, which it looks up afresh at each
 * update() and does not store. The window is built once, hidden, and afterwards only shown,
 * refilled or ordered out. The last step seen decides whether anything happens, so update() can be
 * called as often as wanted.
 */
#include "stand_in_windows.h"

#include "app/controls/palette.h"
#include "app/shell/welcome_window_controller.h"
#include "labels.h"

namespace kestrun_run {

namespace {

constexpr double kWidth = 480;
constexpr double kHeaderHeight = 48;

// A bar across the top of `window` in the product's blue, with `title` in white.
void addHeader(kui::Window& window, const std::string& title) {
  auto bar = std::make_shared<kui::View>(kui::Rect(0, 0, kWidth, kHeaderHeight));
  bar->layer().setBackgroundColor(kestrun::PellavineColor::kestrunBlueColor());
  // Centred in the 48-point bar: 8 above, 32 for the label, 8 below.
  auto text = label(kui::Rect(20, 8, kWidth - 40, 32), title, font(20, kui::Font::kBoldWeight));
  text->setTextColor(kui::Color::white());
  bar->addSubview(text);
  window.contentView()->addSubview(bar);
}

// What the welcome controller's step asks of the user.
std::string stepText(const std::string& step) {
  if (step == "welcome") return "Sign in with your Harnvik account to keep Kestrun in sync.";
  if (step == "pick provider") return "Add a mail account: Gmail or iCloud.";
  if (step == "edit account details") return "Your mail account is added.";
  if (step == "add account") return "Authorize your mail account again.";
  // A step without words of its own shows under its raw name rather than as an empty window.
  return step;
}

}  // namespace

StandInWindows::StandInWindows() {
  welcome_ = std::make_shared<kui::Window>(kui::Rect(80, 80, kWidth, 300),
                                           kui::kWindowStyleTitled | kui::kWindowStyleClosable);
  welcome_->setTitle("Welcome to Kestrun");
  welcome_->contentView()->layer().setBackgroundColor(kui::Color::white());
  addHeader(*welcome_, "Welcome to Kestrun");
  welcomeText_ = label(kui::Rect(20, 80, kWidth - 40, 60), "", font(15));
  welcomeText_->setMaximumNumberOfLines(2);
  welcome_->contentView()->addSubview(welcomeText_);
}

// Closes the window even when someone else still holds the pointer that welcome() gave out.
StandInWindows::~StandInWindows() { welcome_->close(); }

void StandInWindows::update() {
  auto controller = kestrun::WelcomeWindowController::createdWelcomeWindowController();
  // No controller and a controller without a step both read as "", so either hides the window.
  // Past the empty check below, the controller therefore exists.
  const std::string step = controller ? controller->step() : "";
  if (step == welcomeStep_) return;
  welcomeStep_ = step;
  if (step.empty()) {
    welcome_->orderOut();
    return;
  }
  // Hiding leaves the view in the window, so a later step finds it in place and must not add it
  // twice.
  if (controller->view()->superview() == nullptr) welcome_->contentView()->addSubview(controller->view());
  welcomeText_->setStringValue(stepText(step));
  welcome_->makeKeyAndOrderFront();
}

}  // namespace kestrun_run
