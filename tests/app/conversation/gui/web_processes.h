// The web engine's processes that a program's web views run in, seen from /proc: those below a
// process (the test's own, or a program it started), and how much memory a process holds.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrun_test {

// The web engine's web processes below `root` (this process by default), by process id, those that
// have ended and wait to be collected left out (their names are cut at 15 characters).
inline std::set<int> webProcesses(int root = getpid()) {
  std::map<int, std::vector<int>> children;
  std::map<int, std::string> names;
  std::set<int> ended;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const int pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold spaces and parentheses.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    names[pid] = line.substr(open + 1, close - open - 1);
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    children[parent].push_back(pid);
    if (state == 'Z' || state == 'X') ended.insert(pid);
  }
  std::set<int> found;
  std::vector<int> below = children[root];
  while (!below.empty()) {
    const int pid = below.back();
    below.pop_back();
    for (int child : children[pid]) below.push_back(child);
    if (names[pid].rfind("WebKitWebProces", 0) == 0 && ended.count(pid) == 0) found.insert(pid);
  }
  return found;
}

// Bytes of the process's resident set now; 0 once it has gone.
inline size_t residentBytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
  }
  return 0;
}

}  // namespace kestrun_test
