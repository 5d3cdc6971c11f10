#include "app/conversation/email_row_preloader.h"

#include <algorithm>
#include <utility>

#include "app/bridge/store_read_error.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "ui/kit/log.h"

namespace kestrun {
namespace {

bool holdsPage(const EmailThreadRowView& row) { return row.expandedView()->holdsBodyWebView(); }

bool isLoading(const EmailThreadRowView& row) {
  return holdsPage(row) && !row.expandedView()->bodyWebView()->hasSettled();
}

bool shows(const EmailThreadRowView& row, const std::string& emailID) {
  return row.email() && row.email()->emailID() == emailID;
}

// Shows the e-mail in the row; false when a read of the store failed on the way (the spam state
// that a page's rules follow, the header's people). The row then lets its page go, and an
// unloaded one leaves the cache, so the e-mail's next display, its table row's or a later
// preload's, reads and loads it again. The failure stops here: what runs a preload (a run loop
// task, the store's update of the conversation) can do nothing with it. Any other fault is no
// reason to try again and goes on to the run loop.
bool displayIn(EmailThreadRowView& row, const Email& email, ThreadRowState state, uint64_t numPeopleOnThread) {
  try {
    readingStore([&] { row.displayEmail(email, state, numPeopleOnThread); });
    return true;
  } catch (const StoreReadError& failure) {
    kui::Log::warning("preload of e-mail " + email.emailID() + " left to its next display: " + failure.what());
  }
  const std::shared_ptr<EmailBodyWebView> page = row.expandedView()->bodyWebView();
  row.expandedView()->releaseBody();
  // Cached under the e-mail before its display failed, a new page was never named for it, so
  // letting it go above left it listed.
  if (page && !page->hasLoaded()) EmailWebViewCache::removeWebView(page, email.emailID());
  return false;
}

}  // namespace

std::shared_ptr<EmailThreadRowView> EmailRowPreloader::preload(const Email& email, ThreadRowState state,
                                                               uint64_t numPeopleOnThread, double width) {
  if (!isOpen(state) || !email.conversationIsHTML() || width <= 0) return nullptr;
  const std::shared_ptr<EmailBodyWebView> cached = EmailWebViewCache::cachedWebViewForEmail(email.emailID());
  if (cached && !cached->needsLoad()) return nullptr;
  return makeRow(email, state, numPeopleOnThread, width);
}

void EmailRowPreloader::takeOver(EmailThreadRowView& tableRow, uint64_t numPeopleOnThread, double width) {
  if (!tableRow.email() || !isOpen(tableRow.state()) || !isLoading(tableRow) || width <= 0) return;
  // Only the page the cache lists for the e-mail moves here: a hand-over never makes a page, and
  // one the cache let go of (its conversation left, its e-mail gone) is to stop with its row.
  if (EmailWebViewCache::cachedWebViewForEmail(tableRow.email()->emailID()) != tableRow.expandedView()->bodyWebView())
    return;
  makeRow(*tableRow.email(), tableRow.state(), numPeopleOnThread, width);
}

std::shared_ptr<EmailThreadRowView> EmailRowPreloader::makeRow(const Email& email, ThreadRowState state,
                                                               uint64_t numPeopleOnThread, double width) {
  dropTakenRows();
  if (rows_.size() >= kMaxRows) return nullptr;
  std::shared_ptr<EmailThreadRowView> row = EmailThreadRowView::create();
  row->setDelegate(delegate_);
  // The width first, as a row of the table is placed before it shows its e-mail: the page starts
  // at the width it will show at and the row is laid out once.
  row->setFrame({0, 0, width, 0});
  if (!displayIn(*row, email, state, numPeopleOnThread)) return nullptr;
  rows_.push_back(row);
  return row;
}

void EmailRowPreloader::start(std::vector<Email> emails, uint64_t numPeopleOnThread, double width) {
  waiting_.assign(std::make_move_iterator(emails.begin()), std::make_move_iterator(emails.end()));
  numPeopleOnThread_ = numPeopleOnThread;
  width_ = width;
  pump();
}

void EmailRowPreloader::pump() {
  dropTakenRows();
  while (!waiting_.empty() && rows_.size() < kMaxRows &&
         static_cast<size_t>(std::count_if(rows_.begin(), rows_.end(),
                                           [](const auto& row) { return isLoading(*row); })) < kMaxLoading) {
    const Email email = std::move(waiting_.front());
    waiting_.pop_front();
    preload(email, EmailHeightCache::stateForEmailID(email.emailID()), numPeopleOnThread_, width_);
  }
}

void EmailRowPreloader::setWidth(double width) {
  dropTakenRows();
  if (width <= 0) return;
  width_ = width;
  for (const std::shared_ptr<EmailThreadRowView>& row : rows_)
    row->setFrameSize({width, row->frame().height()});
}

void EmailRowPreloader::dropTakenRows() {
  std::erase_if(rows_, [](const std::shared_ptr<EmailThreadRowView>& row) {
    if (holdsPage(*row)) return false;
    row->expandedView()->releaseBody();
    return true;
  });
}

void EmailRowPreloader::update(const Email& email) {
  for (Email& queued : waiting_) {
    if (queued.emailID() == email.emailID()) queued = email;
  }
  dropTakenRows();
  for (const std::shared_ptr<EmailThreadRowView>& row : rows_) {
    if (shows(*row, email.emailID())) displayIn(*row, email, row->state(), numPeopleOnThread_);
  }
  dropTakenRows();  // a row whose display failed holds no page any more
  // Its page, if still loading, no longer counts: no report of it will pump the e-mails waiting.
  pump();
}

void EmailRowPreloader::forget(const std::string& emailID) {
  std::erase_if(waiting_, [&emailID](const Email& email) { return email.emailID() == emailID; });
  std::erase_if(rows_, [&emailID](const std::shared_ptr<EmailThreadRowView>& row) {
    if (!shows(*row, emailID)) return false;
    row->expandedView()->releaseBody();
    return true;
  });
  // A page stopped before it finished would wait in the cache for a display that the e-mail, gone,
  // never has.
  const std::shared_ptr<EmailBodyWebView> page = EmailWebViewCache::cachedWebViewForEmail(emailID);
  if (page && page->needsLoad()) EmailWebViewCache::removeWebView(page, emailID);
  pump();  // as update's
}

void EmailRowPreloader::cancel() {
  waiting_.clear();
  for (const std::shared_ptr<EmailThreadRowView>& row : std::exchange(rows_, {}))
    row->expandedView()->releaseBody();
}

}  // namespace kestrun
