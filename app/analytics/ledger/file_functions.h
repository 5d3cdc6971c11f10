// The file functions the whole ledger library shares: path joining, folder listing, removal and
// reading a gzip file whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace libledger {

// `name` alone when `folder` is empty; `folder` + `name` when it ends with "/"; otherwise
// `folder` + "/" + `name`.
std::string join_path(const std::string& folder, const std::string& name);

// The text after the last "/", or the whole path when it has none.
std::string last_path_component(const std::string& path);

// The names (not paths) of every entry of `folder` in listing order, "." and ".." included; with a
// prefix, only those that begin with it. A folder that cannot be opened lists nothing.
std::vector<std::string> list_directory(const std::string& folder, const std::optional<std::string>& prefix = {});

// Removes the file; the system call's result (negative on failure).
int unlink_file(const std::string& path);

// Replaces `out` with the whole uncompressed text of the file, read through zlib's gzip reader:
// several concatenated gzip streams read as their joined text, a plain file reads unchanged and a
// stream cut short reads as far as it goes. 0, or -1 with errno set when the file cannot be opened.
int read_gzip_file(const std::string& path, std::string* out);

}  // namespace libledger
