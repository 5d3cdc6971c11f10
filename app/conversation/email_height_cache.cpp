#include "app/conversation/email_height_cache.h"

#include <set>

namespace kestrun {
namespace {

std::set<std::string>& markedUnread() {
  static std::set<std::string> ids;
  return ids;
}

}  // namespace

void EmailHeightCache::markEmailIDAsUnread(const std::string& emailID) { markedUnread().insert(emailID); }

void EmailHeightCache::unmarkEmailIDAsUnread(const std::string& emailID) { markedUnread().erase(emailID); }

bool EmailHeightCache::isEmailIDMarkedUnread(const std::string& emailID) {
  return markedUnread().count(emailID) > 0;
}

void EmailHeightCache::reset() { markedUnread().clear(); }

}  // namespace kestrun
