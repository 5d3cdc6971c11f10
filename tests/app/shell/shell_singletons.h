// Puts the shell's process-wide controllers back as a new process finds them: the windows'
// controllers, the notification manager, the stand-ins' shared instances, open popovers, compose
// windows and the preferences window, and a mailto link waiting for launch. Fixtures call it
// before and after each test, so that no test sees another's windows.
#pragma once

#include "app/compose/compose_windows_controller.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/kt_html_printer.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/pickers/picker_popover.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/ks_startup_options.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "app/shell/welcome_window_controller.h"

namespace kestrun_test {

inline void resetShellSingletons() {
  kestrun::KSAppStateLoading::reset();
  kestrun::MainWindowController::reset();
  kestrun::WelcomeWindowController::reset();
  kestrun::UserNotificationManager::reset();
  kestrun::InboxViewController::reset();
  kestrun::SidebarViewController::reset();
  kestrun::EmailThreadViewController::reset();
  kestrun::EmailHeightCache::purgeCache();
  kestrun::KTHTMLPrinter::reset();
  kestrun::PickerPopover::reset();
  if (auto compose = kestrun::ComposeWindowsController::createdComposeWindowsController())
    compose->tearDown();
  if (auto preferences = kestrun::PreferencesWindowController::createdPreferencesWindowController())
    preferences->tearDown();
  kestrun::KSStartupOptions::consumeMailtoURL();
}

}  // namespace kestrun_test
