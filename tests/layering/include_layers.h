// The include rules of the library's layers, and a check of a source tree against them. The
// layers, the interface headers through which a lower layer calls upward, the public headers
// through which the application reaches the core and the folders of headers internal to a layer are
// listed in one file (include_graph.txt); tools, tests, benchmarks and fuzz targets are not checked
// and may include anything, but for a tool that the graph gives a layer of its own.
//
// The core's layers are ranked: each may include the layers before it. The UI layer and the
// application stand beside them: such a layer names what it stands on (folders of other layers and
// single headers) and may include only those and its own folder; no ranked layer may include it.
// An internal folder's headers belong to the layer that holds the folder, and only files inside
// that layer's folder (with the layers inside it) may include them: a layer that names it as an
// item reaches its other headers only.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrun_test {

struct IncludeGraph {
  // Folder (relative to the source root, "/"-separated) to its rank: a higher rank is a higher layer.
  std::map<std::string, int> layers;
  // Interface header (relative path) to the rank of the lowest layer that may include it.
  std::map<std::string, int> interfaces;
  // The headers of platform/, deps/ and core/ that a file outside the library, its tools, tests,
  // benchmarks and fuzz targets may include (the application); they include only each other.
  std::set<std::string> public_headers;
  // Headers from outside the tree that no public header may include ("openssl/" names a folder).
  std::vector<std::string> hidden;
  // A layer that stands beside the ranked ones, to the layer folders and headers it may include.
  std::map<std::string, std::vector<std::string>> stands_on;
  // A folder of headers internal to a layer, to the folder of the layer that holds it.
  std::map<std::string, std::string> internal_folders;
};

// Reads the graph; a line it cannot read, or an item that names a header of another layer's
// internal folder, is an entry of `errors`.
IncludeGraph read_include_graph(const std::filesystem::path& file, std::vector<std::string>* errors);

// Every include in `root` that the graph forbids, as "<file>: includes <header> (<reason>)": in
// the layered folders an include of a higher layer or of another layer's internal folder, in a
// public header an include of a header that is not public or that is hidden, and in any other
// folder of sources (not a tool, test, benchmark, fuzz target or build tree) an include of the
// library's headers that is not public.
// A source file of the library in a folder that is in no layer is reported too, so that a new
// folder is placed in the graph before it is used.
std::vector<std::string> include_violations(const std::filesystem::path& root, const IncludeGraph& graph);

}  // namespace kestrun_test
