// A compose window's compose view as the menu reaches it. A stand-in until compose lands: a
// labelled placeholder that can take the keyboard and answers the actions
// sendForCurrentlyFocusedComposeView and changeFont (as the real editor does, so that key
// equivalents find it along the responder chain), recording each in calls().
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class ComposeView : public kui::View {
 public:
  ComposeView();

  bool acceptsFirstResponder() const override { return true; }

  // Sends the message being written.
  void sendForCurrentlyFocusedComposeView(kui::Responder* sender);

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::vector<std::string> calls_;
};

}  // namespace kestrun
