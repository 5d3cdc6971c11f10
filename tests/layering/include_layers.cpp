#include "layering/include_layers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace kestrun_test {

namespace fs = std::filesystem;

namespace {

// The folders whose files keep to the layers, with any other folder that the graph gives a layer.
const char* const kCheckedFolders[] = {"platform", "deps", "core", "ui", "app"};
// The library's own folders: their files may include any header of the library their layer allows.
const char* const kLibraryFolders[] = {"platform", "deps", "core"};
// Folders whose files may include any header of the library.
const char* const kFreeFolders[] = {"tools", "tests", "bench", "fuzz"};
// The library's folders whose headers the application may include only when they are public;
// platform/ stands in for the platform's own framework, which the application uses directly.
const char* const kGuardedFolders[] = {"deps/", "core/"};

// The include directories of the build, after the including file's own folder.
const char* const kIncludeDirs[] = {"", "platform", "deps"};

bool is_source(const fs::path& path) {
  static const char* const extensions[] = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  for (const char* extension : extensions) {
    if (path.extension() == extension) return true;
  }
  return false;
}

// Whether `relative` is `folder` or lies under it.
bool is_inside(const std::string& relative, const std::string& folder) {
  return relative == folder || relative.compare(0, folder.size() + 1, folder + "/") == 0;
}

// The folder of the layer that holds `relative` (or the layer that is that one file), or empty.
std::optional<std::string> layer_of(const std::string& relative, const std::map<std::string, int>& layers) {
  std::optional<std::string> best;
  for (const auto& [folder, rank] : layers) {
    if (is_inside(relative, folder) && (!best || folder.size() > best->size())) {
      best = folder;
    }
  }
  return best;
}

// The folder of the layer that keeps `header` internal, or empty for a header of no internal folder.
std::optional<std::string> internal_to(const std::string& header, const IncludeGraph& graph) {
  for (const auto& [folder, owner] : graph.internal_folders) {
    if (is_inside(header, folder)) return owner;
  }
  return std::nullopt;
}

// The checked folders, and every layer outside them (a tool's folder), each walked once: a layer
// inside another that is walked is not walked again (the layers come sorted, a folder before the
// folders inside it).
std::vector<std::string> checked_paths(const IncludeGraph& graph) {
  std::vector<std::string> paths(std::begin(kCheckedFolders), std::end(kCheckedFolders));
  for (const auto& [folder, rank] : graph.layers) {
    const bool covered = std::any_of(paths.begin(), paths.end(),
                                     [&](const std::string& walked) { return is_inside(folder, walked); });
    if (!covered) paths.push_back(folder);
  }
  return paths;
}

// The source files under `path`, or `path` itself when it is one; none when it does not exist.
std::vector<fs::path> sources_in(const fs::path& path) {
  std::vector<fs::path> sources;
  if (fs::is_regular_file(path) && is_source(path)) sources.push_back(path);
  if (!fs::is_directory(path)) return sources;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file() && is_source(entry.path())) sources.push_back(entry.path());
  }
  return sources;
}

// The tree file that an include names, relative to the root; empty for a header from outside the
// tree (the C++ library, jansson, OpenSSL...).
std::optional<std::string> resolve(const fs::path& root, const fs::path& includer, const std::string& name,
                                   bool quoted) {
  if (quoted) {
    fs::path candidate = includer.parent_path() / name;
    if (fs::is_regular_file(candidate))
      return fs::relative(fs::weakly_canonical(candidate), root).generic_string();
  }
  for (const char* dir : kIncludeDirs) {
    fs::path candidate = root / dir / name;
    if (fs::is_regular_file(candidate))
      return fs::relative(fs::weakly_canonical(candidate), root).generic_string();
  }
  return std::nullopt;
}

struct Include {
  std::string name;
  bool quoted;
};

std::vector<Include> includes_of(const fs::path& file) {
  static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> includes;
  std::ifstream in(file);
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_search(line, match, include_line)) includes.push_back({match[2], match[1] == "\""});
  }
  return includes;
}

bool is_guarded(const std::string& relative) {
  for (const char* folder : kGuardedFolders) {
    if (relative.compare(0, std::strlen(folder), folder) == 0) return true;
  }
  return false;
}

bool is_hidden(const std::string& name, const IncludeGraph& graph) {
  for (const std::string& hidden : graph.hidden) {
    if (hidden.back() == '/' ? name.compare(0, hidden.size(), hidden) == 0 : name == hidden) return true;
  }
  return false;
}

// A top-level folder of sources outside the library and its tools, tests, benchmarks and fuzz
// targets: the UI layer's, the application's. Build trees (they hold a CMakeCache.txt) and hidden
// folders are not.
bool is_application_folder(const fs::path& folder) {
  const std::string name = folder.filename().string();
  if (name.empty() || name[0] == '.' || fs::exists(folder / "CMakeCache.txt")) return false;
  for (const char* library : kLibraryFolders) {
    if (name == library) return false;
  }
  for (const char* free : kFreeFolders) {
    if (name == free) return false;
  }
  return true;
}

}  // namespace

IncludeGraph read_include_graph(const fs::path& file, std::vector<std::string>* errors) {
  IncludeGraph graph;
  std::ifstream in(file);
  if (!in) {
    errors->push_back("cannot read " + file.string());
    return graph;
  }
  std::string line;
  int line_number = 0;
  std::map<std::string, int> layer_lines;  // for the errors found once every line is read
  while (std::getline(in, line)) {
    ++line_number;
    std::istringstream words(line);
    std::string kind, path, folder, extra;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "layer" && words >> path) {
      std::vector<std::string> items;
      bool readable = !(words >> extra);
      if (!readable && extra == "on") {
        while (words >> extra) items.push_back(extra);
        readable = !items.empty();
      }
      if (readable) {
        int rank = static_cast<int>(graph.layers.size());
        if (!graph.layers.emplace(path, rank).second) errors->push_back("layer listed twice: " + path);
        layer_lines[path] = line_number;
        for (const std::string& item : items) {
          bool header = item.size() > 2 && item.compare(item.size() - 2, 2, ".h") == 0;
          if (!header && graph.layers.count(item) == 0) {
            errors->push_back(file.filename().string() + ":" + std::to_string(line_number) + ": unknown layer " +
                              item);
          }
        }
        if (!items.empty()) graph.stands_on[path] = std::move(items);
        continue;
      }
    }
    if (kind == "public" && words >> path && !(words >> extra)) {
      graph.public_headers.insert(path);
      continue;
    }
    if (kind == "hidden" && words >> path && !(words >> extra)) {
      graph.hidden.push_back(path);
      continue;
    }
    if (kind == "internal" && words >> path && !(words >> extra)) {
      std::optional<std::string> owner = layer_of(path, graph.layers);
      if (!owner) {
        errors->push_back(file.filename().string() + ":" + std::to_string(line_number) +
                          ": internal folder in no layer listed before it: " + path);
      } else {
        graph.internal_folders[path] = *owner;
      }
      continue;
    }
    if (kind == "interface" && words >> path >> folder && !(words >> extra)) {
      auto layer = graph.layers.find(folder);
      if (layer == graph.layers.end()) {
        errors->push_back(file.filename().string() + ":" + std::to_string(line_number) + ": unknown layer " +
                          folder);
      } else {
        graph.interfaces[path] = layer->second;
      }
      continue;
    }
    errors->push_back(file.filename().string() + ":" + std::to_string(line_number) +
                      ": cannot read: " + line);
  }
  // An item that names a header of another layer's internal folder would be refused at every
  // include of it; the graph says so where the item is written.
  for (const auto& [layer, items] : graph.stands_on) {
    for (const std::string& item : items) {
      std::optional<std::string> owner = internal_to(item, graph);
      if (owner && !is_inside(layer, *owner)) {
        errors->push_back(file.filename().string() + ":" + std::to_string(layer_lines.at(layer)) + ": " +
                          item + " is internal to " + *owner);
      }
    }
  }
  return graph;
}

std::vector<std::string> include_violations(const fs::path& given_root, const IncludeGraph& graph) {
  const fs::path root = fs::weakly_canonical(given_root);
  std::vector<std::string> violations;
  for (const std::string& checked : checked_paths(graph)) {
    for (const fs::path& source : sources_in(root / checked)) {
      const std::string file = fs::relative(source, root).generic_string();
      std::optional<std::string> layer = layer_of(file, graph.layers);
      if (!layer) {
        violations.push_back(file + ": in a folder of no layer");
        continue;
      }
      // An interface header answers to the layer that may include it, not to its own.
      auto interface = graph.interfaces.find(file);
      bool is_interface = interface != graph.interfaces.end();
      int rank = is_interface ? interface->second : graph.layers.at(*layer);
      bool is_public = graph.public_headers.count(file) > 0;

      for (const Include& include : includes_of(source)) {
        std::optional<std::string> header = resolve(root, source, include.name, include.quoted);
        if (!header) {
          if (is_public && is_hidden(include.name, graph))
            violations.push_back(file + ": includes " + include.name + " (hidden from the application)");
          continue;
        }
        if (*header == file) continue;
        if (is_public && graph.public_headers.count(*header) == 0)
          violations.push_back(file + ": includes " + *header + " (not a public header)");
        std::optional<std::string> owner = internal_to(*header, graph);
        if (owner && !is_inside(file, *owner)) {
          violations.push_back(file + ": includes " + *header + " (internal to " + *owner + ")");
          continue;
        }
        std::optional<std::string> header_layer = layer_of(*header, graph.layers);
        auto stands = graph.stands_on.find(*layer);
        const bool named = stands != graph.stands_on.end() &&
                           std::find(stands->second.begin(), stands->second.end(), *header) != stands->second.end();
        if (!header_layer) {
          if (!named) violations.push_back(file + ": includes " + *header + " (outside every layer)");
          continue;
        }
        if (*header_layer == *layer && !is_interface) continue;
        if (stands != graph.stands_on.end()) {
          const std::vector<std::string>& allowed = stands->second;
          if (std::find(allowed.begin(), allowed.end(), *header_layer) == allowed.end() && !named) {
            violations.push_back(file + ": includes " + *header + " (not a layer it stands on: " + *header_layer + ")");
          }
          continue;
        }
        if (graph.stands_on.count(*header_layer) != 0) {
          violations.push_back(file + ": includes " + *header + " (a layer beside the core's: " + *header_layer + ")");
          continue;
        }
        auto header_interface = graph.interfaces.find(*header);
        int lowest = header_interface != graph.interfaces.end() ? header_interface->second
                                                                : graph.layers.at(*header_layer);
        if (lowest > rank) {
          violations.push_back(file + ": includes " + *header + " (a higher layer: " + *header_layer + ")");
        }
      }
    }
  }

  for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
    if (!folder.is_directory() || !is_application_folder(folder.path())) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      for (const Include& include : includes_of(entry.path())) {
        std::optional<std::string> header = resolve(root, entry.path(), include.name, include.quoted);
        if (header && is_guarded(*header) && graph.public_headers.count(*header) == 0)
          violations.push_back(file + ": includes " + *header + " (not a public header)");
      }
    }
  }
  std::sort(violations.begin(), violations.end());
  return violations;
}

}  // namespace kestrun_test
