/*
 * Keeps a count of open reads and a queue of waiting work for each account. An entry exists only
 * while a read is open, so a missing entry means that work can run at once.
 */
#include "app/preferences/signature_reads.h"

#include <map>
#include <utility>
#include <vector>

namespace kestrun {
namespace {

struct Outstanding {
  int reads = 0;
  std::vector<std::function<void()>> waiting;
};

std::map<std::string, Outstanding>& outstanding() {
  static std::map<std::string, Outstanding> reads;
  return reads;
}

}  // namespace

void signatureReadBegan(const std::string& accountID) { ++outstanding()[accountID].reads; }

void signatureReadEnded(const std::string& accountID) {
  auto found = outstanding().find(accountID);
  if (found == outstanding().end()) return;
  if (--found->second.reads > 0) return;
  // The queue is moved out and the entry erased before the work runs, so work that begins a read
  // or waits again gets a fresh entry.
  std::vector<std::function<void()>> waiting = std::move(found->second.waiting);
  outstanding().erase(found);
  for (std::function<void()>& then : waiting) then();
}

void whenSignatureStored(const std::string& accountID, std::function<void()> then) {
  auto found = outstanding().find(accountID);
  if (found == outstanding().end()) {
    then();
    return;
  }
  found->second.waiting.push_back(std::move(then));
}

bool signatureReadsOutstanding() { return !outstanding().empty(); }

}  // namespace kestrun
