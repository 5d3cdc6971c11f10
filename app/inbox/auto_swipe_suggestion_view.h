// A view that offers an item's auto-swipe suggestion and hears the answer. A stand-in until the
// inbox lands: a labelled placeholder that keeps the item it was filled with; acceptSuggestion()
// and ignoreSuggestion() stand for the user's clicks and tell the delegate.
//
// Ownership: the delegate is not owned; its owner clears it before it goes.
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "ui/kit/view.h"

namespace kestrun {

class AutoSwipeSuggestionViewDelegate {
 public:
  virtual void autoSwipeSuggestionDidAccept() = 0;
  virtual void autoSwipeSuggestionDidIgnore() = 0;

 protected:
  ~AutoSwipeSuggestionViewDelegate() = default;
};

class AutoSwipeSuggestionView : public kui::View {
 public:
  AutoSwipeSuggestionView();

  AutoSwipeSuggestionViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AutoSwipeSuggestionViewDelegate* delegate) { delegate_ = delegate; }

  // Shows the item's suggestion.
  void fillWithItem(const Item& item);
  const std::optional<std::string>& filledItemID() const { return filledItemID_; }

  // The user's answers.
  void acceptSuggestion();
  void ignoreSuggestion();

 private:
  AutoSwipeSuggestionViewDelegate* delegate_ = nullptr;
  std::optional<std::string> filledItemID_;
};

}  // namespace kestrun
