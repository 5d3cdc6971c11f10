// What the benchmarks of the conversation view share: a conversation of unread HTML e-mails whose
// bodies, senders and receivers are the sample mailbox's (the local sync server's generator), as
// rows of the core's store; the test that rows of the conversation view are laid out at the heights
// their pages reported, and the walk down a conversation until every row is; a run of this program
// in a process of its own; and the resident memory of this process and of the web engine's
// processes it started (the web processes, the network process and the sandbox's helpers).
//
// Header-only, for the benchmark programs. Main thread only, but for the store writers, which run
// on the core thread inside a data task.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/email_web_view_cache.h"
#include "bench_support.h"
#include "core/model/db_context.h"
#include "core/store/contact_record.h"
#include "core/store/email_record.h"
#include "core/store/item_record.h"
#include "tools/sync_server/json.h"
#include "tools/sync_server/sample_mailbox.h"
#include "tools/sync_server/sync_store.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/web_view.h"

namespace conversation_bench {

// The e-mails of the conversation the benchmarks open.
inline constexpr size_t kEmails = 20;
// The width of the conversation pane the benchmarks show it in.
inline constexpr int kPaneWidth = 688;
// The room the open row leaves below its page: a row laid out at its page's height gives the page a
// frame this much taller than the height.
inline constexpr double kBodyPadding = 25;

struct SampleEmail {
  std::string html;
  std::string fromName, fromAddress;
  std::string toName, toAddress;
};

// The first `count` e-mails of the sample mailbox's first account that draw no attachment card (a
// card would ask the core for an attachment this store does not have), in the generator's order.
inline std::vector<SampleEmail> sampleEmails(size_t count) {
  char pattern[] = "/tmp/kestrun-sample-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  std::vector<SampleEmail> emails;
  {
    sync_server::SyncStore store(std::string(pattern) + "/sync.db");
    {
      sync_server::SyncStore::Transaction transaction(store);
      sync_server::seed_sample_mailbox(store, sync_server::now_ms());
      transaction.commit();
    }
    const std::string account = sync_server::sample_accounts().front().account_id;
    for (const sync_server::StoredObject& object : store.objects_since(account, "email", 0)) {
      sync_server::JsonPtr doc = sync_server::json_parse(object.doc);
      SampleEmail email;
      email.html = sync_server::member_string(doc.get(), "conversation");
      if (email.html.find("<kestrun-attach") != std::string::npos) continue;
      json_t* from = json_object_get(doc.get(), "from");
      json_t* to = json_array_get(json_object_get(doc.get(), "to"), 0);
      email.fromName = sync_server::member_string(from, "name");
      email.fromAddress = sync_server::member_string(from, "address");
      email.toName = sync_server::member_string(to, "name");
      email.toAddress = sync_server::member_string(to, "address");
      emails.push_back(std::move(email));
      if (emails.size() == count) break;
    }
  }
  std::filesystem::remove_all(pattern);
  if (emails.size() != count) abort();
  return emails;
}

// Writes the senders and receivers of the samples as contacts, each once. Runs on the core thread,
// inside a data task.
inline void storeContacts(DBContext& context, const std::vector<SampleEmail>& emails) {
  std::map<std::string, std::string> people;
  for (const SampleEmail& email : emails) {
    people[email.fromAddress] = email.fromName;
    people[email.toAddress] = email.toName;
  }
  for (const auto& [address, name] : people) {
    libkestrun::internal::LocalContact row;
    row.set_CONTACTID(address);
    row.set_EMAILADDRESS(address);
    row.set_NAME(name);
    row.set_FULLDISPLAYNAME(name);
    row.set_SHORTDISPLAYNAME(name.substr(0, name.find(' ')));
    context.insertContact(row);
  }
}

// Writes conversation `itemID` of account "account-a" into the store, in the inbox and unread,
// modified at `time`: one unread HTML e-mail per sample, a minute apart, oldest first, from and to
// the sample's contacts (storeContacts). Runs on the core thread, inside a data task.
inline void storeConversation(DBContext& context, const std::string& itemID,
                              const std::vector<SampleEmail>& emails, int64_t time) {
  libkestrun::internal::Item item;
  item.set_ITEMID(itemID);
  item.set_ACCOUNTID("account-a");
  item.set_STATE(libkestrun::ItemState::Inbox);
  item.set_EMAILCOUNT(static_cast<int>(emails.size()));
  item.set_THREADHASEMAILS(true);
  item.set_THREADREAD(false);
  item.set_MODIFIEDAT(time);
  item.set_THREADTIMESTAMP(time);
  item.set_SUBJECT("The sample conversation of " + std::to_string(emails.size()) + " e-mails");
  item.set_THREADPREVIEW(std::string(120, 'p'));
  context.insertItem(item);
  for (size_t i = 0; i < emails.size(); ++i) {
    const SampleEmail& sample = emails[i];
    libkestrun::internal::Email email;
    const std::string emailID = itemID + "-email-" + std::to_string(i);
    email.set_EMAILID(emailID);
    email.set_ACCOUNTID("account-a");
    email.set_PARENTITEMID(itemID);
    email.set_CREATEDAT(time - 60'000LL * static_cast<int64_t>(emails.size() - i));
    email.set_READ(false);
    email.set_CONVERSATION(sample.html);
    email.set_CONVERSATIONISHTML(true);
    email.set_FULLCONVERSATION(sample.html);
    email.set_PREVIEW(std::string(120, 'e'));
    email.set_SUBJECT(item.get_SUBJECT());
    email.set_MFROMID(sample.fromAddress);
    context.insertEmail(email);
    context.addToRecipient(sample.toAddress, emailID);
  }
}

// Whether table row `row` of the conversation is an open e-mail laid out at the height its page
// reported, and the table has taken that height: the e-mail's page (the cache's) reported a height
// (no longer the default), a row gave the page a frame of that height in the layout that wrote
// the row's height into the height cache, and the table's row is that high. A row out of view
// keeps what it had: its page stays in the cache with the frame it was given last.
inline bool rowSettled(kestrun::EmailThreadViewController& thread, int64_t row) {
  const std::optional<std::string> emailID = thread.emailIDForRowIndex(static_cast<uint64_t>(row));
  if (!emailID) return false;
  const std::shared_ptr<kestrun::EmailBodyWebView> page =
      kestrun::EmailWebViewCache::cachedWebViewForEmail(emailID);
  if (!page) return false;
  const double body = page->bodyHeight();
  if (body == kestrun::EmailBodyWebView::kDefaultHeight || page->frame().height() != body + kBodyPadding)
    return false;
  return thread.tableView()->rectOfRow(row).height() == kestrun::EmailHeightCache::heightForEmailID(emailID) +
                                                            kestrun::EmailThreadViewController::kRowSpacing;
}

// The first e-mail row (of `rows`, from row 1) not settled; 0 when all are.
inline int64_t firstUnsettledRow(kestrun::EmailThreadViewController& thread, int64_t rows) {
  if (thread.tableView()->numberOfRows() != rows + 1) return 1;
  for (int64_t row = 1; row <= rows; ++row) {
    if (!rowSettled(thread, row)) return row;
  }
  return 0;
}

// Whether the e-mail rows in the visible part of the table are settled (at least one).
inline bool visibleRowsSettled(kestrun::EmailThreadViewController& thread) {
  const kui::RowRange range = thread.tableView()->rowsInRect(thread.tableView()->visibleRect());
  int64_t settled = 0;
  for (int64_t row = std::max<int64_t>(range.location, 1); row < range.location + range.length; ++row) {
    if (!rowSettled(thread, row)) return false;
    ++settled;
  }
  return settled > 0;
}

// How many e-mail rows stand at a height their page would not report now: asks each page for its
// content's height as laid out now (the body script's measure) and for the width it lays out at,
// and counts those whose height is not the one they reported or whose width is not their frame's.
// A page that loaded before its view had its width reported the height of a narrow column. -1
// when the pages did not all answer in time.
inline int rowsAtWrongHeight(kestrun::EmailThreadViewController& thread, int64_t rows, kui::Duration limit) {
  struct Answers {
    int64_t pending = 0;
    int wrong = 0;
  };
  auto answers = std::make_shared<Answers>();
  for (int64_t row = 1; row <= rows; ++row) {
    const std::shared_ptr<kestrun::EmailBodyWebView> page = kestrun::EmailWebViewCache::cachedWebViewForEmail(
        thread.emailIDForRowIndex(static_cast<uint64_t>(row)));
    if (!page) return -1;
    ++answers->pending;
    page->webView().evaluate(
        "[kestrunLayoutHeight(), window.innerWidth]", kestrun::kScriptWorld,
        [answers, height = page->bodyHeight(), width = page->frame().width()](const kui::WebResult& result) {
          --answers->pending;
          const jsonette::Json& now = result.value;
          if (!now.is_array() || now.array_items().size() != 2 || now[0].number_value() != height ||
              now[1].number_value() != width) {
            ++answers->wrong;
          }
        });
  }
  if (!kui::gtk::runUntil([answers] { return answers->pending == 0; }, limit)) return -1;
  return answers->wrong;
}

// The heights the pages of the e-mail rows reported, row by row (the default for a row without one).
inline std::vector<double> reportedHeights(kestrun::EmailThreadViewController& thread, int64_t rows) {
  std::vector<double> heights;
  for (int64_t row = 1; row <= rows; ++row) {
    const std::shared_ptr<kestrun::EmailBodyWebView> page = kestrun::EmailWebViewCache::cachedWebViewForEmail(
        thread.emailIDForRowIndex(static_cast<uint64_t>(row)));
    heights.push_back(page ? page->bodyHeight() : kestrun::EmailBodyWebView::kDefaultHeight);
  }
  return heights;
}

// How an open went, in ms from just before displayItem: until the e-mail rows first in view were
// settled, and until every row was; how often the view was scrolled on; and how many rows stood at
// a height their page would not report now (rowsAtWrongHeight) when every row had settled, after
// the pages had a while to report again. -1 for what did not come in time.
struct Walk {
  double firstScreenMs = -1;
  double allMs = -1;
  int scrolls = 0;
  int wrongRows = -1;
};

// How long every row's being settled must wait for pages at a wrong height to report again.
inline constexpr auto kReportAgainWait = std::chrono::seconds(2);

// Turns the main loop after displayItem (at `start`) until every e-mail row (`rows` of them) is
// settled and stands at the height its page would report now, or no page has reported again for
// kReportAgainWait. The table binds only the rows in view, and a page loads only in a row:
// whenever the rows in view are settled and others are not, the first of those is scrolled to the
// top of the view, as a reader paging down would.
inline Walk walkToAllHeights(kestrun::EmailThreadViewController& thread, int64_t rows,
                             std::chrono::steady_clock::time_point start, kui::Duration limit) {
  Walk walk;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto left = [deadline] {
    return std::chrono::duration_cast<kui::Duration>(deadline - std::chrono::steady_clock::now());
  };
  auto since = [start] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  while (std::chrono::steady_clock::now() < deadline) {
    double settledAt = -1;
    const bool step = kui::gtk::runUntil(
        [&] {
          if (!visibleRowsSettled(thread)) return false;
          settledAt = since();
          return true;
        },
        left());
    if (!step) break;
    if (walk.firstScreenMs < 0) walk.firstScreenMs = settledAt;
    const int64_t next = firstUnsettledRow(thread, rows);
    if (next == 0) {
      walk.allMs = settledAt;
      walk.wrongRows = rowsAtWrongHeight(thread, rows, left());
      if (walk.wrongRows <= 0) break;
      // Look again once a page has reported again, if one does.
      const std::vector<double> reported = reportedHeights(thread, rows);
      if (!kui::gtk::runUntil([&] { return reportedHeights(thread, rows) != reported; },
                              std::min<kui::Duration>(kReportAgainWait, left()))) {
        break;
      }
      continue;
    }
    // Not in view, since the rows in view are settled: at the top of the view, it is.
    thread.tableScrollView()->contentView()->scrollToPoint({0, thread.tableView()->rectOfRow(next).minY()});
    ++walk.scrolls;
  }
  if (walk.wrongRows < 0) walk.allMs = -1;
  return walk;
}

// --- Processes. ---

// Runs this program's file again with `arguments`, at most `limit` (bench::run_self_bounded): what
// it wrote to its standard output when it ended well, else nothing.
inline std::optional<std::string> runSelf(std::vector<std::string> arguments, std::chrono::seconds limit) {
  std::string output;
  if (!bench::run_self_bounded(std::move(arguments), limit, output)) return std::nullopt;
  return output;
}

// --- Memory. ---

// Processes of one kind, and their resident and proportional sets added up, in MiB. The
// proportional set (PSS) shares each page among the processes that map it, so sums of it are what
// the processes hold together; sums of RSS count shared libraries once per process.
struct ProcessMemory {
  int count = 0;
  double rssMib = 0;
  double pssMib = 0;
};

// This process, the web engine's web processes, its network processes, and every other process
// below this one (the sandbox's launchers, its D-Bus proxies).
struct EngineMemory {
  ProcessMemory self, web, network, other;
};

// A number field of a /proc file ("VmRSS:", "Pss:"), in kB; -1 when the file or field is missing.
inline double procField(const std::string& path, const std::string& field) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr);
  }
  return -1;
}

inline void addProcess(ProcessMemory& into, int pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  const double rss = procField(dir + "/status", "VmRSS:");
  const double pss = procField(dir + "/smaps_rollup", "Pss:");
  if (rss < 0) return;  // ended meanwhile
  ++into.count;
  into.rssMib += rss / 1024;
  into.pssMib += std::max(pss, 0.0) / 1024;
}

// Reads the memory of this process and of every process below it, told apart by their names.
inline EngineMemory engineMemory() {
  std::map<int, std::vector<int>> children;
  std::map<int, std::string> names;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      const std::string dir = std::string("/proc/") + entry->d_name;
      const double parent = procField(dir + "/status", "PPid:");
      if (parent < 0) continue;
      children[static_cast<int>(parent)].push_back(pid);
      std::ifstream comm(dir + "/comm");
      std::getline(comm, names[pid]);
    }
    closedir(proc);
  }
  EngineMemory memory;
  addProcess(memory.self, getpid());
  std::vector<int> below = children[getpid()];
  while (!below.empty()) {
    const int pid = below.back();
    below.pop_back();
    for (int child : children[pid]) below.push_back(child);
    // Process names are cut at 15 characters.
    const std::string& name = names[pid];
    ProcessMemory& kind = name.rfind("WebKitWebProces", 0) == 0  ? memory.web
                          : name.rfind("WebKitNetworkP", 0) == 0 ? memory.network
                                                                 : memory.other;
    addProcess(kind, pid);
  }
  return memory;
}

}  // namespace conversation_bench
