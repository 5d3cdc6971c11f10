// Server certificates that web views accept for a host although no authority they trust vouches for
// them: a development server's own certificate (the local sync server's in tests and the run
// program). The program never adds one, so its web views trust what the system trusts and nothing
// else. An allowance covers exactly its certificate on its host: another certificate on that host,
// or that certificate on another host, is refused as before.
//
// Allowances apply to the web views made after they were added (the GTK backend hands them to the
// view's network session); a view already made keeps what it had, and so does a view made related
// to it, which shares its session. An ephemeral session goes with
// its view, and its allowances with it; but the shared session of the views that are not
// ephemeral lives as long as the process, and an allowance handed to it stays there for the
// process's life, whatever is removed from this list afterwards.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace kui {

struct WebCertificateAllowance {
  std::string certificatePEM;  // the server's own certificate, PEM
  std::string host;            // a host name or address, without a port

  bool operator==(const WebCertificateAllowance&) const = default;
};

// Adds the allowance unless the same one is there already.
void allowWebCertificateForHost(const std::string& certificatePEM, const std::string& host);
const std::vector<WebCertificateAllowance>& webCertificateAllowances();
// Removes every allowance from the list (a test's end): views made afterwards get none, but the
// shared session keeps what it was given.
void clearWebCertificateAllowances();

}  // namespace kui
