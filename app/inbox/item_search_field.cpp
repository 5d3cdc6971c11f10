/*
 * Passes the field's text changes on to the search delegate through the notification centre, for
 * as long as the field lives.
 */
#include "app/inbox/item_search_field.h"

#include "ui/kit/notification_center.h"

namespace kestrun {

ItemSearchField::ItemSearchField() {
  // The callback captures a raw this, so the destructor must remove the observer; the delegate is
  // read at each change, so it may be set later or be null.
  kui::NotificationCenter::defaultCenter().addObserver(this, kui::kControlTextDidChangeNotification, this,
                                                       [this](const kui::Notification&) {
                                                         if (searchFieldDelegate_) {
                                                           searchFieldDelegate_->searchStringDidChange();
                                                         }
                                                       });
}

ItemSearchField::~ItemSearchField() { kui::NotificationCenter::defaultCenter().removeObserver(this); }

void ItemSearchField::cancelSearch() {
  calls_.push_back("cancelSearch");
  setStringValue("");
}

void ItemSearchField::hideSpinner() {
  calls_.push_back("hideSpinner");
  setShowsSpinner(false);
}

}  // namespace kestrun
