// The conversation stand-in's view: the subject across its top and, under it, the senders of the
// conversation's e-mails, one a line. Both labels follow the view's width on every layout.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/label.h"
#include "ui/kit/view.h"

namespace kestrun {

class ConversationPaneView : public kui::View {
 public:
  ConversationPaneView();

  void showConversation(const std::string& subject, const std::vector<std::string>& senders);
  const std::shared_ptr<kui::Label>& subjectLabel() const { return subject_; }
  const std::shared_ptr<kui::Label>& sendersLabel() const { return senders_; }

  void layout() override;

 private:
  std::shared_ptr<kui::Label> subject_;
  std::shared_ptr<kui::Label> senders_;
};

}  // namespace kestrun
