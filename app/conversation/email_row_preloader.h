// EmailRowPreloader: lays out the open e-mails of the conversation on display that the table has
// not bound, each in a row of its own that lies in no window, so that their pages load ahead of
// the reader. The table binds only the rows in view and a page loads only in a row: without these,
// a reader paging down would wait for each screen's pages in turn.
//
// A preloaded row is an ordinary EmailThreadRowView at the table's column width. It takes the
// e-mail's body view from EmailWebViewCache (making and storing it there, so the page shares the
// conversation's web process), gives the page its width, and reports its measured height to its
// delegate (the conversation view controller) as the page reports heights, so the table's row of
// the e-mail stands at the height it will have when bound. When the table binds that row, the row
// takes the page from the cache, loaded and measured; the controller then calls dropTakenRows and
// the preloaded row goes, forgetting the page. Nothing here marks an e-mail read, and a page in no
// window fetches no attachments: both wait for the table's row, as the reader sees it.
//
// The controller hands over the e-mails in the order they should load (start) and calls pump as
// pages report; at most kMaxLoading pages load at once. The web process starts its loads in the
// order asked, though it then works on them side by side: the pages in view share it with these,
// and in the open bench the first screen still came sooner than with four at a time after it. A
// few at a time instead, each batch waiting for the one before, a conversation's heights would
// come several times later than its web process can give them.
//
// Bounded: at most kMaxRows rows, one per e-mail, and only for e-mails the cache has no loaded or
// loading page of (a page stopped before it finished loads again here) or whose page a row of the
// table let go of while it loaded (takeOver); a longer conversation's
// later pages load as their rows come into view. The bound counts pages,
// not panes: a page costs the web process the same whatever its height. cancel() stops the pages
// still loading in these rows (a stopped page stays in the cache, to load again, as a row's does) and lets go of
// the rows and the e-mails not started; the conversation view cancels whenever it turns to another
// conversation, before the cache is purged, so a conversation left loads nothing more.
//
// Ownership: owned by the conversation view controller; owns its rows, which hold their delegate
// weakly. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_row_view.h"

namespace kestrun {

class EmailRowPreloader {
 public:
  // A few panes of open e-mails; each loaded page costs the conversation's web process some 9 MiB,
  // and pages being parsed at once cost more while they load.
  static constexpr size_t kMaxRows = 32;
  // The pages loading at once: an ordinary conversation's open e-mails all at once.
  static constexpr size_t kMaxLoading = 16;

  EmailRowPreloader() = default;
  EmailRowPreloader(const EmailRowPreloader&) = delete;
  EmailRowPreloader& operator=(const EmailRowPreloader&) = delete;
  ~EmailRowPreloader() { cancel(); }

  // The delegate of the rows made from now on.
  void setDelegate(std::weak_ptr<EmailThreadRowViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Lays the HTML e-mail out open (`state` expanded or detailed) in a row `width` wide, its page
  // loading, and answers the row. Null, doing nothing, for a plain-text or collapsed e-mail, one
  // whose page the cache already has (a row of the table made it), no width, or kMaxRows rows
  // still holding pages; null too, throwing nothing and keeping no page that has not loaded, when
  // a read of the store fails while the row shows the e-mail: the next display tries again.
  std::shared_ptr<EmailThreadRowView> preload(const Email& email, ThreadRowState state,
                                              uint64_t numPeopleOnThread, double width);
  // A row of the table is about to show another e-mail while the open page of its e-mail still
  // loads: the page moves out of `tableRow` into a row of its own here and goes on loading instead
  // of stopping, so that the e-mail's row, bound again, finds it loaded rather than loading it
  // anew. Only the page the cache holds for the e-mail moves; nothing is made. Nothing either
  // without a width or with kMaxRows rows still holding pages; a failed store read lets the page
  // go, as preload's.
  void takeOver(EmailThreadRowView& tableRow, uint64_t numPeopleOnThread, double width);
  // Replaces the e-mails waiting with `emails`, first to load first, each to be preloaded in the
  // state EmailHeightCache records for it when its turn comes; then pumps.
  void start(std::vector<Email> emails, uint64_t numPeopleOnThread, double width);
  // Preloads the next e-mails waiting while fewer than kMaxLoading pages of the rows have settled
  // (loaded or failed).
  void pump();
  // The table's column changed width: the rows still holding pages follow it, and the pages
  // measure themselves again; the e-mails still waiting load at it.
  void setWidth(double width);
  // Drops the rows whose pages a row of the table took; they forget the page, which stays the
  // table row's alone.
  void dropTakenRows();
  // The e-mail changed in the store: a row holding its page shows it again, so that a page whose
  // e-mail moved into or out of spam loads again under its new rules at once. A row whose display
  // fails on a store read goes, leaving the page to the e-mail's next display. Then pumps, as a
  // page that stopped loading frees its place.
  void update(const Email& email);
  // The e-mail left the conversation: its page stops, leaves its row and, unless it loaded, the
  // cache; it is not preloaded later. Then pumps, as update does.
  void forget(const std::string& emailID);
  // Stops and lets go of every page still in one of the rows, of the rows, and of the e-mails
  // waiting.
  void cancel();

 private:
  // A row `width` wide showing the e-mail, its page the cache's if it has one; null, keeping
  // nothing, when kMaxRows rows hold pages or the display failed on a store read.
  std::shared_ptr<EmailThreadRowView> makeRow(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread,
                                              double width);

  std::weak_ptr<EmailThreadRowViewDelegate> delegate_;
  std::vector<std::shared_ptr<EmailThreadRowView>> rows_;
  std::deque<Email> waiting_;
  uint64_t numPeopleOnThread_ = 0;
  double width_ = 0;
};

}  // namespace kestrun
