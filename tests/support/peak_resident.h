// The process's peak resident set, for tests that bound the memory an input can make us take.
// ctest runs each test in a process of its own, but a program run whole runs its tests in one, where
// an earlier test's peak would hide a later one's growth below it: a test resets the peak before it
// measures.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace kestrun_test {

// Puts the process's peak resident set back to its resident set now (Linux: /proc/self/clear_refs).
inline void reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Bytes of the highest resident set the process has had since the last reset_peak_resident(), or
// since it started.
inline size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
  }
  return 0;
}

// AddressSanitizer keeps freed memory in quarantine and pads every block, and ThreadSanitizer
// maps shadow memory beside every page touched, so resident-size bounds only hold in plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentSizeIsMeaningful = false;
#else
inline constexpr bool kResidentSizeIsMeaningful = true;
#endif

}  // namespace kestrun_test
