#include "app/controls/integrity_checker.h"

#include <optional>

#include "app/controls/md5_digest.h"
#include "ui/kit/file_contents.h"

namespace kestrun {

namespace {

// A hexadecimal digit's value; anything else counts as all four bits set, so it never matches
// by accident a digest nibble it does not spell.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0x0F;
}

bool matches(const Md5Digest& digest, const std::string& stored) {
  if (stored.size() < 2 * digest.size()) return false;
  for (size_t i = 0; i < digest.size(); ++i) {
    if (digest[i] != ((nibble(stored[2 * i]) << 4) | nibble(stored[2 * i + 1]))) return false;
  }
  return true;
}

}  // namespace

bool KTIntegrityChecker::checkIntegrity() {
  const std::vector<ResourceDigest>& digests = shippedDigests();
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  if (!bundle) return digests.empty();
  return checkIntegrity(*bundle, digests);
}

bool KTIntegrityChecker::checkIntegrity(const kui::Bundle& bundle, const std::vector<ResourceDigest>& digests) {
  for (const ResourceDigest& entry : digests) {
    if (entry.md5.size() < 32) return false;
    std::optional<std::string> path = bundle.pathForResource(entry.resource, "");
    // A missing file fails even when the shipped file was empty: a resource must be there.
    std::optional<std::string> contents = path ? kui::readFileContents(*path) : std::nullopt;
    if (!contents || !matches(md5Digest(*contents), entry.md5)) return false;
  }
  return true;
}

}  // namespace kestrun
