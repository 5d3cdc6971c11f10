// The panes of sidebar rows 0 and 2 (Accounts, Lists) as empty panes of their classes:
// a white view without sections, so the box around them is 0 high. Their sections come later.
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
class ListsPreferencesViewController : public EmptyPreferencePane {};

}  // namespace kestrun
