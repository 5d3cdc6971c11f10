// EmailRowPreloader: lays out the open e-mails of the conversation on display that the table has
// not bound, each in a row of its own that lies in no window, so that their pages load together as
// the conversation opens. The table binds only the rows in view and a page loads only in a row:
// without these, a reader paging down would wait for each screen's pages in turn.
//
// A preloaded row is an ordinary EmailThreadRowView at the table's column width. It takes the
// e-mail's body view from EmailWebViewCache (making and storing it there, so the page shares the
// conversation's web process), gives the page its width, and reports its measured height to its
// delegate (the conversation view controller) as the page reports heights, so the table's row of
// the e-mail stands at the height it will have when bound. When the table binds that row, the row
// takes the page from the cache, loaded and measured; the preloaded row then holds nothing and is
// dropped at the next preload or width change. Nothing here marks an e-mail read: that waits for
// the table's row, as the reader sees it.
//
// Bounded: at most kMaxRows rows, one per e-mail, and only for e-mails the cache has no page of;
// a longer conversation's later pages load as their rows come into view. cancel() stops the pages
// still loading in these rows (a stopped page leaves the cache, as a row's does) and lets go of
// the rows; the conversation view cancels whenever it turns to another conversation, before the
// cache is purged, so a conversation left loads nothing more.
//
// Ownership: owned by the conversation view controller; owns its rows, which hold their delegate
// weakly. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_row_view.h"

namespace kestrun {

class EmailRowPreloader {
 public:
  // A few panes of open e-mails; each page costs the conversation's web process some 9 MiB.
  static constexpr size_t kMaxRows = 32;

  EmailRowPreloader() = default;
  EmailRowPreloader(const EmailRowPreloader&) = delete;
  EmailRowPreloader& operator=(const EmailRowPreloader&) = delete;
  ~EmailRowPreloader() { cancel(); }

  // The delegate of the rows made from now on.
  void setDelegate(std::weak_ptr<EmailThreadRowViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Lays the HTML e-mail out open (`state` expanded or detailed) in a row `width` wide, its page
  // loading, and answers the row. Null, doing nothing, for a plain-text or collapsed e-mail, one
  // whose page the cache already has (a row of the table made it), no width, or kMaxRows rows
  // still holding pages.
  std::shared_ptr<EmailThreadRowView> preload(const Email& email, ThreadRowState state,
                                              uint64_t numPeopleOnThread, double width);
  // The table's column changed width: the rows still holding pages follow it, and the pages
  // measure themselves again.
  void setWidth(double width);
  // Stops and lets go of every page still in one of the rows, and of the rows.
  void cancel();

 private:
  // Drops the rows whose pages a row of the table took.
  void dropIdleRows();

  std::weak_ptr<EmailThreadRowViewDelegate> delegate_;
  std::vector<std::shared_ptr<EmailThreadRowView>> rows_;
};

}  // namespace kestrun
