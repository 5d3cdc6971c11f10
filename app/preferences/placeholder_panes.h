// The pane of sidebar row 0 (Accounts) as an empty pane of its class:
// a white view without sections, so the box around it is 0 high. Its sections come later.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/ks_view.h"
#include "app/preferences/preference_pane_view_controller.h"

namespace kestrun {

// A pane whose view has no sections yet.
class EmptyPreferencePane : public PreferencePaneViewController {
 public:
  void init() override { setView(std::make_shared<KSView>()); }
};

class AccountsPreferencesViewController : public EmptyPreferencePane {};

}  // namespace kestrun
