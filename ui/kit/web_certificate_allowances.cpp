/*
 * Keeps one process-wide list of certificate and host pairs, filled without duplicates, and hands
 * out a reference to it.
 */
#include "ui/kit/web_certificate_allowances.h"

#include <algorithm>

namespace kui {

namespace {

std::vector<WebCertificateAllowance>& allowances() {
  // Never deleted, so the list stays usable while static objects are destroyed at exit.
  static auto* const list = new std::vector<WebCertificateAllowance>;  // main thread only
  return *list;
}

}  // namespace

void allowWebCertificateForHost(const std::string& certificatePEM, const std::string& host) {
  WebCertificateAllowance allowance{certificatePEM, host};
  std::vector<WebCertificateAllowance>& list = allowances();
  if (std::find(list.begin(), list.end(), allowance) == list.end()) list.push_back(std::move(allowance));
}

const std::vector<WebCertificateAllowance>& webCertificateAllowances() { return allowances(); }

void clearWebCertificateAllowances() { allowances().clear(); }

}  // namespace kui
