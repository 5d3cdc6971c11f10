#include "stand_in_windows.h"

#include <optional>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/welcome_window_controller.h"
#include "ui/kit/application.h"

namespace kestrun_run {

namespace {

constexpr size_t kRowsShown = 12;
constexpr double kRowHeight = 28;
constexpr double kHeaderHeight = 48;
constexpr double kMainWidth = 720;
constexpr double kSenderWidth = 180;

kui::Font font(double size, int weight = kui::Font::kRegularWeight) {
  return kui::Font{"Helvetica Neue", size, weight, 0};
}

std::shared_ptr<kui::Label> label(const kui::Rect& frame, const std::string& text, const kui::Font& font) {
  auto made = kui::Label::labelWithString(text);
  made->setFrame(frame);
  made->setFont(font);
  made->setVerticallyCentered(true);
  return made;
}

// A bar across the top of `window` in the product's blue, with `title` in white.
void addHeader(kui::Window& window, double width, const std::string& title) {
  auto bar = std::make_shared<kui::View>(kui::Rect(0, 0, width, kHeaderHeight));
  bar->layer().setBackgroundColor(kestrun::PellavineColor::kestrunBlueColor());
  auto text = label(kui::Rect(20, 8, width - 40, 32), title, font(20, kui::Font::kBoldWeight));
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
  return step;
}

// The conversation's first sender other than the user, else its first sender, else its
// participants.
std::string senderOf(const kestrun::Item& item) {
  std::string sender;
  if (std::optional<jsonette::Json> senders = item.threadSenders()) {
    for (const auto& [address, person] : senders->object_items()) {
      const std::string& name = person["short_display_name"].string_value();
      if (sender.empty() || !person["is_current_user"].bool_value()) sender = name.empty() ? address : name;
      if (!person["is_current_user"].bool_value()) break;
    }
  }
  return sender.empty() ? item.allThreadParticipantsString() : sender;
}

}  // namespace

StandInWindows::StandInWindows() {
  welcome_ = std::make_shared<kui::Window>(kui::Rect(80, 80, 480, 300),
                                           kui::kWindowStyleTitled | kui::kWindowStyleClosable);
  welcome_->setTitle("Welcome to Kestrun");
  welcome_->contentView()->layer().setBackgroundColor(kui::Color::white());
  addHeader(*welcome_, 480, "Welcome to Kestrun");
  welcomeText_ = label(kui::Rect(20, 80, 440, 60), "", font(15));
  welcomeText_->setMaximumNumberOfLines(2);
  welcome_->contentView()->addSubview(welcomeText_);

  const double height = kHeaderHeight + 40 + kRowHeight * kRowsShown + 12;
  main_ = std::make_shared<kui::Window>(
      kui::Rect(120, 60, kMainWidth, height),
      kui::kWindowStyleTitled | kui::kWindowStyleClosable | kui::kWindowStyleResizable);
  main_->setTitle("Kestrun");
  main_->contentView()->layer().setBackgroundColor(kui::Color::white());
  addHeader(*main_, kMainWidth, "Inbox");
  inboxCount_ = label(kui::Rect(20, kHeaderHeight + 6, kMainWidth - 40, 28), "", font(13));
  inboxCount_->setTextColor(kui::Color::white(0.4));
  main_->contentView()->addSubview(inboxCount_);
  for (size_t i = 0; i < kRowsShown; ++i) {
    const double top = kHeaderHeight + 40 + kRowHeight * static_cast<double>(i);
    auto sender = label(kui::Rect(20, top, kSenderWidth, kRowHeight), "", font(14, kui::Font::kBoldWeight));
    auto subject =
        label(kui::Rect(30 + kSenderWidth, top, kMainWidth - 50 - kSenderWidth, kRowHeight), "", font(14));
    main_->contentView()->addSubview(sender);
    main_->contentView()->addSubview(subject);
    senders_.push_back(sender);
    subjects_.push_back(subject);
  }
}

StandInWindows::~StandInWindows() {
  welcome_->close();
  main_->close();
}

void StandInWindows::update() {
  updateWelcome();
  updateMain();
}

std::vector<std::shared_ptr<kui::Window>> StandInWindows::shown() const {
  std::vector<std::shared_ptr<kui::Window>> windows;
  for (const auto& window : kui::Application::shared().orderedWindows()) {
    if (window == welcome_ || window == main_) windows.push_back(window);
  }
  return windows;
}

void StandInWindows::updateWelcome() {
  auto controller = kestrun::WelcomeWindowController::createdWelcomeWindowController();
  const std::string step = controller ? controller->step() : "";
  if (step == welcomeStep_) return;
  welcomeStep_ = step;
  if (step.empty()) {
    welcome_->orderOut();
    return;
  }
  if (controller->view()->superview() == nullptr) welcome_->contentView()->addSubview(controller->view());
  welcomeText_->setStringValue(stepText(step));
  welcome_->makeKeyAndOrderFront();
}

void StandInWindows::updateMain() {
  auto controller = kestrun::MainWindowController::createdMainWindowController();
  const bool launched = controller && controller->isLaunched();
  if (launched != mainLaunched_) {
    mainLaunched_ = launched;
    if (!launched) {
      main_->orderOut();
      return;
    }
    if (controller->view()->superview() == nullptr) main_->contentView()->addSubview(controller->view());
    main_->makeKeyAndOrderFront();
  }
  if (!launched) return;
  const std::vector<kestrun::Item> items = kestrun::Api::getLatestNumberOfItemsInInbox(kRowsShown);
  const std::string count = items.empty() ? "Waiting for the first sync" : "Newest conversations";
  if (inboxCount_->stringValue() != count) inboxCount_->setStringValue(count);
  for (size_t i = 0; i < kRowsShown; ++i) {
    // Unread conversations are marked with a dot before the sender.
    const std::string sender =
        i < items.size() ? (items[i].threadRead() ? "" : "\u2022 ") + senderOf(items[i]) : "";
    const std::string subject = i < items.size() ? items[i].threadSubject() : "";
    if (senders_[i]->stringValue() != sender) senders_[i]->setStringValue(sender);
    if (subjects_[i]->stringValue() != subject) subjects_[i]->setStringValue(subject);
  }
}

}  // namespace kestrun_run
