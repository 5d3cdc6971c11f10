/*
 * Keeps one set of process-wide collections, keyed by e-mail id, that the first call creates and
 * later calls share. Writers insert or overwrite, while readers give a fixed answer for an id they
 * do not find. Heights, states and unread marks are independent of each other, and only purgeCache
 * touches them together.
 */
#include "app/conversation/email_height_cache.h"

#include <memory>
#include <unordered_map>

#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

struct Collections {
  Collections() {
    heights.reserve(10);
    states.reserve(10);
  }

  std::unordered_map<std::string, double> heights;
  std::unordered_map<std::string, uint32_t> states;
  std::unordered_set<std::string> unread;
};

// Made once, on first use, and never replaced: the slot only gives the collections process-wide
// life. Readers are all on the main thread, so the reference outlives the lock safely.
Collections& collections() {
  // The slot is never deleted, so calls made while static objects are destroyed at exit still have
  // collections to reach.
  static auto* const slot = new kui::ProcessSlot<Collections>(std::make_shared<Collections>());
  static Collections* const current = slot->get().get();
  return *current;
}

}  // namespace

void EmailHeightCache::setHeight(double height, const std::string& emailID) {
  collections().heights[emailID] = height;
}

double EmailHeightCache::heightForEmailID(const std::optional<std::string>& emailID) {
  if (!emailID) return -1;
  const auto& heights = collections().heights;
  // find, not operator[], which would insert a height of 0 for an unknown id and make it look
  // measured from then on.
  auto found = heights.find(*emailID);
  if (found == heights.end()) return -1;
  // The value can differ from the one stored: 100.1 comes back as about 100.0999985, so don't
  // compare it for equality with the original double.
  return static_cast<double>(static_cast<float>(found->second));
}

void EmailHeightCache::removeHeightForEmailID(const std::string& emailID) { collections().heights.erase(emailID); }

void EmailHeightCache::setState(ThreadRowState state, const std::string& emailID) {
  collections().states[emailID] = static_cast<uint32_t>(state);
}

ThreadRowState EmailHeightCache::stateForEmailID(const std::optional<std::string>& emailID) {
  if (!emailID) return ThreadRowStateCollapsed;
  const auto& states = collections().states;
  auto found = states.find(*emailID);
  return found == states.end() ? ThreadRowStateCollapsed : static_cast<ThreadRowState>(found->second);
}

void EmailHeightCache::markEmailIDAsUnread(const std::string& emailID) { collections().unread.insert(emailID); }

void EmailHeightCache::unmarkEmailIDAsUnread(const std::string& emailID) { collections().unread.erase(emailID); }

bool EmailHeightCache::emailMarkedAsUnread(const std::string& emailID) {
  return collections().unread.count(emailID) > 0;
}

std::unordered_set<std::string> EmailHeightCache::openedEmailIDs() {
  std::unordered_set<std::string> opened;
  for (const auto& [emailID, state] : collections().states) {
    // With a at 0, b at 1 and c at 3 the answer is {a, c}; isOpen would leave out a.
    if (static_cast<ThreadRowState>(state) != ThreadRowStateCollapsed) opened.insert(emailID);
  }
  return opened;
}

void EmailHeightCache::purgeCache() {
  Collections& all = collections();
  all.heights.clear();
  all.states.clear();
  all.unread.clear();
}

}  // namespace kestrun
