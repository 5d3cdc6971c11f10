// The signatures on their way from an editor's page to the store. A commit asks the page for its
// text (its last letters reach the editor only later) and stores the answer once it comes; an
// editor that starts meanwhile from the stored signature of the same account would show, and later
// store, the text without those letters. It waits instead: whenSignatureStored runs its work once
// no read for the account is outstanding.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <string>

namespace kestrun {

// Marks a read of the signature of `accountID` ("" the common one) as outstanding.
void signatureReadBegan(const std::string& accountID);
// Marks one read as ended (its answer stored), and runs the work waiting for the account's
// signature once none is outstanding.
void signatureReadEnded(const std::string& accountID);
// Runs `then` at once when no read of the account's signature is outstanding, else once the last
// one has ended.
void whenSignatureStored(const std::string& accountID, std::function<void()> then);
// Whether a read of any account's signature is outstanding: one left so keeps every later editor
// of its account waiting.
bool signatureReadsOutstanding();

}  // namespace kestrun
