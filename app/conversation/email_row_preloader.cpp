#include "app/conversation/email_row_preloader.h"

#include <algorithm>
#include <utility>

#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"

namespace kestrun {
namespace {

bool holdsPage(const EmailThreadRowView& row) { return row.expandedView()->holdsBodyWebView(); }

bool isLoading(const EmailThreadRowView& row) {
  return holdsPage(row) && !row.expandedView()->bodyWebView()->hasSettled();
}

bool shows(const EmailThreadRowView& row, const std::string& emailID) {
  return row.email() && row.email()->emailID() == emailID;
}

}  // namespace

std::shared_ptr<EmailThreadRowView> EmailRowPreloader::preload(const Email& email, ThreadRowState state,
                                                               uint64_t numPeopleOnThread, double width) {
  if (!isOpen(state) || !email.conversationIsHTML() || width <= 0) return nullptr;
  if (EmailWebViewCache::cachedWebViewForEmail(email.emailID())) return nullptr;
  dropTakenRows();
  if (rows_.size() >= kMaxRows) return nullptr;
  std::shared_ptr<EmailThreadRowView> row = EmailThreadRowView::create();
  row->setDelegate(delegate_);
  // The width first, as a row of the table is placed before it shows its e-mail: the page starts
  // at the width it will show at and the row is laid out once.
  row->setFrame({0, 0, width, 0});
  row->displayEmail(email, state, numPeopleOnThread);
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
    if (shows(*row, email.emailID())) row->displayEmail(email, row->state(), numPeopleOnThread_);
  }
}

void EmailRowPreloader::forget(const std::string& emailID) {
  std::erase_if(waiting_, [&emailID](const Email& email) { return email.emailID() == emailID; });
  std::erase_if(rows_, [&emailID](const std::shared_ptr<EmailThreadRowView>& row) {
    if (!shows(*row, emailID)) return false;
    row->expandedView()->releaseBody();
    return true;
  });
}

void EmailRowPreloader::cancel() {
  waiting_.clear();
  for (const std::shared_ptr<EmailThreadRowView>& row : std::exchange(rows_, {}))
    row->expandedView()->releaseBody();
}

}  // namespace kestrun
