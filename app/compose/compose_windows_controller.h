// Compose windows as the main window and the shell open them: a compose window made from a mailto
// template or from options, and the shared owner of the open windows.
// Stand-ins until compose lands: each window is a window (never ordered front by the stand-in)
// whose content is its compose view and which keeps what it was made from; the owner keeps the
// windows in the order they were added and records every call in calls(), a window's template as
// the link it builds.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compose/compose_view.h"
#include "app/compose/email_template.h"
#include "ui/kit/window.h"

namespace kestrun {

class ComposeWindow : public kui::Window {
 public:
  static constexpr kui::Size kContentSize = {640, 600};

  // Pre-filled from the template; empty without one (a link that did not parse).
  explicit ComposeWindow(std::optional<EmailTemplate> emailTemplate);
  // A new message (options 0) to `toEmailAddress`.
  ComposeWindow(int options, std::optional<std::string> fromEmailID,
                std::optional<std::string> toEmailAddress, std::optional<std::string> initialSubject,
                bool showDismissButton);

  const std::optional<EmailTemplate>& emailTemplate() const { return template_; }
  const std::optional<std::string>& toEmailAddress() const { return toEmailAddress_; }
  const std::optional<std::string>& initialSubject() const { return initialSubject_; }
  // The compose view, also the window's content view.
  const std::shared_ptr<ComposeView>& composeView() const { return composeView_; }

 private:
  std::optional<EmailTemplate> template_;
  std::optional<std::string> toEmailAddress_;
  std::optional<std::string> initialSubject_;
  std::shared_ptr<ComposeView> composeView_ = std::make_shared<ComposeView>();
};

class ComposeWindowsController {
 public:
  // The shared owner, made on request; tearDown drops it.
  static std::shared_ptr<ComposeWindowsController> composeWindowsController();
  // The shared owner or null (tests and the run program read it without making one).
  static std::shared_ptr<ComposeWindowsController> createdComposeWindowsController();

  void addComposeWindow(const std::shared_ptr<ComposeWindow>& window);
  std::shared_ptr<ComposeWindow> createNewComposeWindowWithOptions(int options,
                                                                   std::optional<std::string> fromEmailID,
                                                                   std::optional<std::string> toEmailAddress,
                                                                   std::optional<std::string> initialSubject,
                                                                   bool showDismissButton);
  // Drops the shared instance; the next request makes a new one.
  void tearDown();

  const std::vector<std::shared_ptr<ComposeWindow>>& windows() const { return windows_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::vector<std::shared_ptr<ComposeWindow>> windows_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
