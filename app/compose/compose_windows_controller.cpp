#include "app/compose/compose_windows_controller.h"

#include <algorithm>
#include <cctype>

#include "app/controls/string_helpers.h"
#include "app/controls/url_escaping.h"

namespace kestrun {
namespace {

constexpr std::string_view kMailtoScheme = "mailto:";

// The addresses of a comma-separated list, blanks around them dropped.
std::vector<std::string> addresses(const std::string& list) {
  std::vector<std::string> result;
  for (size_t start = 0;;) {
    const size_t end = std::min(list.find(',', start), list.size());
    const size_t first = list.find_first_not_of(' ', start);
    if (first != std::string::npos && first < end) {
      const size_t last = list.find_last_not_of(' ', end - 1);
      result.push_back(list.substr(first, last - first + 1));
    }
    if (end == list.size()) return result;
    start = end + 1;
  }
}

std::shared_ptr<ComposeWindowsController>& shared() {
  static std::shared_ptr<ComposeWindowsController> controller;
  return controller;
}

}  // namespace

EmailTemplate::EmailTemplate(const std::string& urlString) : urlString_(urlString) {
  if (urlString.size() < kMailtoScheme.size()) return;
  for (size_t i = 0; i < kMailtoScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(urlString[i])) != kMailtoScheme[i]) return;
  }
  const std::string rest = urlString.substr(kMailtoScheme.size());
  const size_t question = rest.find('?');
  to_ = addresses(percentDecodeLeniently(rest.substr(0, question)));
  if (question == std::string::npos) return;
  for (const auto& [key, value] : dictionaryFromURLQuery(rest.substr(question + 1))) {
    std::string name = key;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "to") {
      for (std::string& address : addresses(value)) to_.push_back(std::move(address));
    } else if (name == "cc") {
      cc_ = addresses(value);
    } else if (name == "bcc") {
      bcc_ = addresses(value);
    } else if (name == "subject") {
      subject_ = value;
    } else if (name == "body") {
      body_ = value;
    }
  }
}

ComposeWindow::ComposeWindow(EmailTemplate emailTemplate)
    : kui::Window(kContentSize), template_(std::move(emailTemplate)) {
  setContentView(composeView_);
}

ComposeWindow::ComposeWindow(int, std::optional<std::string>, std::optional<std::string> toEmailAddress,
                             std::optional<std::string> initialSubject, bool)
    : kui::Window(kContentSize),
      toEmailAddress_(std::move(toEmailAddress)),
      initialSubject_(std::move(initialSubject)) {
  setContentView(composeView_);
}

std::shared_ptr<ComposeWindowsController> ComposeWindowsController::composeWindowsController() {
  if (!shared()) shared() = std::make_shared<ComposeWindowsController>();
  return shared();
}

std::shared_ptr<ComposeWindowsController> ComposeWindowsController::createdComposeWindowsController() {
  return shared();
}

void ComposeWindowsController::addComposeWindow(const std::shared_ptr<ComposeWindow>& window) {
  calls_.push_back("addComposeWindow" +
                   (window->emailTemplate() ? " " + window->emailTemplate()->urlString() : std::string()));
  windows_.push_back(window);
}

std::shared_ptr<ComposeWindow> ComposeWindowsController::createNewComposeWindowWithOptions(
    int options, std::optional<std::string> fromEmailID, std::optional<std::string> toEmailAddress,
    std::optional<std::string> initialSubject, bool showDismissButton) {
  auto window = std::make_shared<ComposeWindow>(options, std::move(fromEmailID), std::move(toEmailAddress),
                                                std::move(initialSubject), showDismissButton);
  addComposeWindow(window);
  return window;
}

void ComposeWindowsController::tearDown() {
  calls_.push_back("tearDown");
  if (shared().get() == this) shared().reset();
}

}  // namespace kestrun
