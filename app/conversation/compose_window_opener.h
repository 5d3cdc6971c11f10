// How the conversation asks for a compose window: addressed to someone (a click on a name in an
// e-mail's header), filled from a mailto link in a body, or forwarding an e-mail. The main window
// opens compose windows, and the conversation may not reach the shell above it. The shell
// registers the process's opener; with none registered, nothing opens.
//
// Threads: current() and setCurrent() from any thread; the opener is called on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrun {

class ComposeWindow;
class Email;

class ComposeWindowOpener {
 public:
  virtual ~ComposeWindowOpener() = default;

  // Opens a new compose window addressed to `address`.
  virtual void createNewComposeWindowFromEmailAddress(const std::string& address) = 0;
  // Opens a new compose window filled from the mailto link `url`; true.
  virtual bool createNewComposeWindowFromURL(const std::string& url) = 0;
  // Opens a compose window of `options` (a compose view type) answering `fromEmail` (null for a new
  // message); the window, or null when none opened.
  virtual std::shared_ptr<ComposeWindow> createNewComposeWindowWithOptions(
      int32_t options, const Email* fromEmail, const std::optional<std::string>& toEmailAddress,
      std::optional<std::string> initialSubject, bool showDismissButton) = 0;

  // The registered opener while it lives, or null.
  static std::shared_ptr<ComposeWindowOpener> current();
  // Replaces it (held weakly); an empty one takes it out.
  static void setCurrent(std::weak_ptr<ComposeWindowOpener> opener);

  // Opens the compose window a mail link in a body asks for: a "mailto:" URL (the scheme in any
  // letter case) fills it, a bare address (found in a plain body) addresses it. Anything else is
  // logged and opens nothing, as does every link while no opener is registered.
  static void openMailLink(const std::string& link);
};

}  // namespace kestrun
