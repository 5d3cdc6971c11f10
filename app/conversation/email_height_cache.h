// EmailHeightCache: what the conversation view remembers about the e-mails of the conversation on
// display, by e-mail id: the height of each e-mail's row, the row's display state, and the e-mails
// that the user marked unread by hand (so that automatic read marking leaves them alone).
//
// Never instantiated: three process-wide collections made on first use. Nothing evicts entries;
// the conversation view empties all three with purgeCache whenever it shows another item or none,
// so nothing outlives the conversation it was recorded for.
//
// Threads: main thread only; the collections are not locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace kestrun {

// The display state of one e-mail of the conversation view.
using ThreadRowState = int32_t;
inline constexpr ThreadRowState ThreadRowStateNone = 0;       // its row was removed
inline constexpr ThreadRowState ThreadRowStateCollapsed = 1;  // one line; the default
inline constexpr ThreadRowState ThreadRowStateExpanded = 2;   // open, compact header
inline constexpr ThreadRowState ThreadRowStateDetailed = 3;   // open, detailed header

// Whether an e-mail in the state shows open, its body laid out.
inline constexpr bool isOpen(ThreadRowState state) {
  return state == ThreadRowStateExpanded || state == ThreadRowStateDetailed;
}

class EmailHeightCache {
 public:
  EmailHeightCache() = delete;

  // Replaces any earlier height of the e-mail.
  static void setHeight(double height, const std::string& emailID);
  // -1 for no id or no height; a stored height comes back at single precision (the stored double
  // read as a float and widened again), as row heights were always measured in floats.
  static double heightForEmailID(const std::optional<std::string>& emailID);
  // Forgets the height only; the state stays.
  static void removeHeightForEmailID(const std::string& emailID);

  static void setState(ThreadRowState state, const std::string& emailID);
  // ThreadRowStateCollapsed for no id or no recorded state.
  static ThreadRowState stateForEmailID(const std::optional<std::string>& emailID);

  static void markEmailIDAsUnread(const std::string& emailID);
  static void unmarkEmailIDAsUnread(const std::string& emailID);
  static bool emailMarkedAsUnread(const std::string& emailID);

  // A new set of every e-mail whose recorded state is other than collapsed: removed (0) rows
  // count as opened; e-mails never recorded do not.
  static std::unordered_set<std::string> openedEmailIDs();

  // Empties all three collections.
  static void purgeCache();
};

}  // namespace kestrun
