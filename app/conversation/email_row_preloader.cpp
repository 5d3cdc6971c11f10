#include "app/conversation/email_row_preloader.h"

#include <utility>

#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"

namespace kestrun {
namespace {

bool holdsPage(const EmailThreadRowView& row) { return row.expandedView()->holdsBodyWebView(); }

}  // namespace

std::shared_ptr<EmailThreadRowView> EmailRowPreloader::preload(const Email& email, ThreadRowState state,
                                                               uint64_t numPeopleOnThread, double width) {
  const bool open = state == ThreadRowStateExpanded || state == ThreadRowStateDetailed;
  if (!open || !email.conversationIsHTML() || width <= 0) return nullptr;
  if (EmailWebViewCache::cachedWebViewForEmail(email.emailID())) return nullptr;
  dropIdleRows();
  if (rows_.size() >= kMaxRows) return nullptr;
  std::shared_ptr<EmailThreadRowView> row = EmailThreadRowView::create();
  row->setDelegate(delegate_);
  row->displayEmail(email, state, numPeopleOnThread);
  // Laid out once it has its width, as a row of the table is when placed.
  row->setFrame({0, 0, width, 0});
  rows_.push_back(row);
  return row;
}

void EmailRowPreloader::setWidth(double width) {
  dropIdleRows();
  if (width <= 0) return;
  for (const std::shared_ptr<EmailThreadRowView>& row : rows_)
    row->setFrameSize({width, row->frame().height()});
}

void EmailRowPreloader::cancel() {
  for (const std::shared_ptr<EmailThreadRowView>& row : std::exchange(rows_, {}))
    row->expandedView()->releaseBody();
}

void EmailRowPreloader::dropIdleRows() {
  std::erase_if(rows_, [](const std::shared_ptr<EmailThreadRowView>& row) { return !holdsPage(*row); });
}

}  // namespace kestrun
