// KTIntegrityChecker: verifies at launch that the web resources of the application bundle (the
// compose page, the scripts and style sheets the web views load) are the files that were shipped,
// by their MD5 digests. The table of digests is generated when the application is built, from the
// files as they stand in app/resources/. The application delegate quits after an alert when the
// check fails.
//
// Main thread (during launch); keeps nothing.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/bundle.h"

namespace kestrun {

struct ResourceDigest {
  std::string resource;  // the file's full name in the bundle's resource folder
  std::string md5;       // 32 hexadecimal digits
};

class KTIntegrityChecker {
 public:
  // The digests of the shipped web resources, fixed at build time.
  static const std::vector<ResourceDigest>& shippedDigests();

  // The shipped digests against the main bundle; false without a main bundle unless the table is
  // empty.
  static bool checkIntegrity();
  // True when every resource of the table is in the bundle with its digest. A missing or
  // unreadable file, a different digest or a stored digest shorter than 32 digits fails.
  static bool checkIntegrity(const kui::Bundle& bundle, const std::vector<ResourceDigest>& digests);
};

}  // namespace kestrun
