// The title bar's search field as the main window reaches it. A stand-in until the inbox lands: a
// real search field whose every text change tells the delegate (the field's own text
// delegate stays free for the window's controller); cancelSearch clears it and hideSpinner
// stops its spinner; both are recorded in calls().
//
// Ownership: the delegate is not owned; its owner clears it before it goes.
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/search_field.h"

namespace kestrun {

class ItemSearchFieldDelegate {
 public:
  virtual void searchStringDidChange() = 0;

 protected:
  ~ItemSearchFieldDelegate() = default;
};

class ItemSearchField : public kui::SearchField {
 public:
  ItemSearchField();
  ~ItemSearchField() override;

  ItemSearchFieldDelegate* searchFieldDelegate() const { return searchFieldDelegate_; }
  void setSearchFieldDelegate(ItemSearchFieldDelegate* delegate) { searchFieldDelegate_ = delegate; }

  // Clears the search text; stops the spinner.
  void cancelSearch();
  void hideSpinner();

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  ItemSearchFieldDelegate* searchFieldDelegate_ = nullptr;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
