// The tree keeps to its layers, and the check finds the includes that break them.
#include "layering/include_layers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using kestrun_test::include_violations;
using kestrun_test::IncludeGraph;
using kestrun_test::read_include_graph;
namespace fs = std::filesystem;

// Reads the project's own graph, not one written by a test. The check is an EXPECT because a fatal
// ASSERT cannot stand in a function that returns a value; after a bad line the calling test fails
// but still runs on with the graph that was read.
IncludeGraph graph() {
  std::vector<std::string> errors;
  IncludeGraph graph = read_include_graph(KESTRUN_INCLUDE_GRAPH, &errors);
  EXPECT_EQ(errors, std::vector<std::string>{});
  return graph;
}

TEST(IncludeLayersTest, TheSourceTreeIncludesNoHigherLayer) {
  // The comparison is with an empty list rather than a test for emptiness, so a failure prints
  // each forbidden include with its file and reason.
  EXPECT_EQ(include_violations(KESTRUN_SOURCE_DIR, graph()), std::vector<std::string>{});
}

void write(const fs::path& root, const std::string& file, const std::string& text) {
  fs::create_directories((root / file).parent_path());
  std::ofstream(root / file) << text;
}

TEST(IncludeLayersTest, FindsEachKindOfForbiddenInclude) {
  kestrun_test::TempDir dir;
  fs::path root = dir.path();
  // The core's layers, with interface headers of each reach: open to the foundation, the model and
  // the data layer.
  write(root, "graph.txt",
        "layer platform\nlayer deps/brelt\nlayer core/foundation\nlayer core/store\nlayer core/model\n"
        "layer core/data\nlayer core/sync\nlayer core/accounts\nlayer core/services\nlayer core/api\n"
        "interface core/model/ks_email_account.h core/foundation\n"
        "interface core/accounts/account_manager.h core/foundation\n"
        "interface core/sync/server_command.h core/model\n"
        "interface core/services/undo_manager.h core/model\n"
        "interface core/api/managers.h core/data\n");
  std::vector<std::string> errors;
  // The graph comes from the text above, so later changes to the project's own layers do not touch
  // this test. The order of the `layer` lines gives the ranks: platform is the lowest and core/api
  // the highest.
  const IncludeGraph layers = read_include_graph(root / "graph.txt", &errors);
  // Stops here on a bad graph, since the violations below would mean nothing with a layer or an
  // interface missing.
  ASSERT_EQ(errors, std::vector<std::string>{});
  // Headers that exist, so that includes of them resolve.
  for (const char* header :
       {"platform/jsonette/json.h", "deps/brelt/uv_thread.h", "core/foundation/kv_store.h",
        "core/store/draft.h", "core/model/ks_item.h", "core/model/ks_email_account.h",
        "core/accounts/account_manager.h", "core/accounts/account_store.h", "core/api/managers.h",
        "core/sync/server_command.h", "core/services/undo_manager.h"}) {
    write(root, header, "#pragma once\n");
  }
  // One of these four includes is a violation. The foundation ranks below both core/accounts and
  // core/model, but account_manager.h has an interface line that opens it from core/foundation up,
  // while ks_item.h has none.
  write(root, "core/foundation/prefs.h",
        "#include <jansson.h>\n"                          // outside the tree
        "#include \"jsonette/json.h\"\n"                  // lower layer, through an include directory
        "#include \"core/accounts/account_manager.h\"\n"  // interface open to the foundation
        "#include \"core/model/ks_item.h\"\n");           // higher layer
  // core/store lies between the foundation and the model. ks_email_account.h is open from the
  // foundation up, so the store may include it; managers.h is open from core/data up, which is
  // above the store, so it is refused.
  write(root, "core/store/row.cpp",
        "#include \"core/api/managers.h\"\n"          // interface open from the data layer on only
        "#include \"../model/ks_email_account.h\"\n"  // a relative path: still an interface, open here
        "  #  include <core/model/ks_item.h>\n");     // higher layer, angle brackets and spacing
  // Nothing is reported for this file: core/sync and core/services rank above the model, but both
  // headers are interfaces open from core/model up, and core/store is a lower layer.
  write(root, "core/model/item.cpp",
        "#include \"core/sync/server_command.h\"\n"  // interfaces open to the model
        "#include \"core/services/undo_manager.h\"\n"
        "#include \"core/store/draft.h\"\n");
  // An interface header may include only what its lowest includer may.
  write(root, "core/accounts/account_manager.h",
        "#include \"core/model/ks_email_account.h\"\n"
        "#include \"core/accounts/account_store.h\"\n");
  // platform is listed before deps/brelt, so this include goes upward. The violation names
  // deps/brelt/uv_thread.h, the place in the tree that the short spelling resolves to, and not the
  // text of the include.
  write(root, "platform/harnvik/files.cpp", "#include \"brelt/uv_thread.h\"\n");
  // This file and the next one include nothing and are still reported: for a folder in no layer,
  // the presence of a source file is enough.
  write(root, "core/extras/thing.cpp", "\n");
  write(root, "deps/other/lib.c", "\n");
  write(root, "tools/server/main.cpp", "#include \"core/api/managers.h\"\n");  // tools may include anything

  std::vector<std::string> violations = include_violations(root, layers);
  // Sorting makes the comparison independent of the order in which the violations come back, so
  // new entries in `expected` must be put in string order, not in the order of the writes above.
  std::sort(violations.begin(), violations.end());
  // In the first entry the header and the file that includes it share a folder, which would be
  // fine for an ordinary file of core/accounts. As an interface open to the foundation,
  // account_manager.h is judged by the foundation's rank, and from there core/accounts is a higher
  // layer.
  std::vector<std::string> expected = {
      "core/accounts/account_manager.h: includes core/accounts/account_store.h (a higher layer: "
      "core/accounts)",
      "core/extras/thing.cpp: in a folder of no layer",
      "core/foundation/prefs.h: includes core/model/ks_item.h (a higher layer: core/model)",
      "core/store/row.cpp: includes core/api/managers.h (a higher layer: core/api)",
      "core/store/row.cpp: includes core/model/ks_item.h (a higher layer: core/model)",
      "deps/other/lib.c: in a folder of no layer",
      "platform/harnvik/files.cpp: includes deps/brelt/uv_thread.h (a higher layer: deps/brelt)",
  };
  EXPECT_EQ(violations, expected);
}

TEST(IncludeLayersTest, TheApplicationReachesTheCoreThroughPublicHeadersOnly) {
  kestrun_test::TempDir dir;
  fs::path root = dir.path();
  write(root, "graph.txt",
        "layer platform\nlayer deps/brelt\nlayer core/foundation\nlayer core/api\n"
        "layer app/bridge on platform deps/brelt core/foundation core/api\n"
        "public core/api/api.h\npublic core/foundation/values.h\npublic deps/brelt/uv_thread.h\n"
        "hidden openssl/\nhidden sqlite3.h\n");
  // The graph above lets app/bridge stand on each folder these headers lie in, so the violations
  // expected of bridge.cpp can come from the public-header rule alone. socket.h and secret.h exist
  // but have no `public` line.
  for (const char* header : {"platform/jsonette/json.h", "deps/brelt/uv_thread.h", "deps/brelt/socket.h",
                             "core/foundation/values.h", "core/foundation/secret.h"}) {
    write(root, header, "#pragma once\n");
  }
  // A public header is held to more than its rank: secret.h is in a lower layer, yet it is refused
  // because it is not public. The two hidden items match in different ways, `openssl/` by folder,
  // which covers openssl/ssl.h, and `sqlite3.h` by the header's name.
  write(root, "core/api/api.h",
        "#include <jansson.h>\n"                     // third-party, not hidden
        "#include <openssl/ssl.h>\n"                 // hidden
        "#include <sqlite3.h>\n"                     // hidden
        "#include \"brelt/uv_thread.h\"\n"           // public
        "#include \"core/foundation/values.h\"\n"    // public
        "#include \"core/foundation/secret.h\"\n");  // not public
  // The hidden list binds public headers, so openssl/ssl.h passes here though it is refused in
  // api.h. jsonette/json.h passes without a `public` line, while socket.h and secret.h are refused
  // even though the layer stands on their folders.
  write(root, "app/bridge/bridge.cpp",
        "#include <openssl/ssl.h>\n"                 // the application's own business
        "#include \"app/bridge/bridge.h\"\n"         // its own header
        "#include \"jsonette/json.h\"\n"             // the platform's framework
        "#include \"core/api/api.h\"\n"              // public
        "#include \"brelt/socket.h\"\n"              // the network library, not public
        "#include \"core/foundation/secret.h\"\n");  // not public
  write(root, "app/bridge/bridge.h", "#pragma once\n");
  write(root, "tools/run/main.cpp", "#include \"core/foundation/secret.h\"\n");  // tools may
  // CMake keeps this file at the top of a build tree. With it in place, the non-public include in
  // generated.cpp must bring no entry.
  write(root, "build/CMakeCache.txt", "\n");
  write(root, "build/generated.cpp", "#include \"core/foundation/secret.h\"\n");  // a build tree

  std::vector<std::string> errors;
  IncludeGraph graph = read_include_graph(root / "graph.txt", &errors);
  EXPECT_EQ(errors, std::vector<std::string>{});
  // The result is not sorted first, so this also fixes the order returned: string order, not the
  // order of the includes. In bridge.cpp socket.h is included before secret.h, but the entry for
  // core/foundation/secret.h comes first.
  EXPECT_EQ(include_violations(root, graph),
            (std::vector<std::string>{
                "app/bridge/bridge.cpp: includes core/foundation/secret.h (not a public header)",
                "app/bridge/bridge.cpp: includes deps/brelt/socket.h (not a public header)",
                "core/api/api.h: includes core/foundation/secret.h (not a public header)",
                "core/api/api.h: includes openssl/ssl.h (hidden from the application)",
                "core/api/api.h: includes sqlite3.h (hidden from the application)",
            }));
}

// The list in the design document's section on the public surface names exactly the public
// headers of the graph, and each of them exists.
TEST(IncludeLayersTest, ThePublicHeadersExistAndTheDesignListsThem) {
  const IncludeGraph layers = graph();
  std::set<std::string> listed;
  // If the document cannot be opened, the loop does not run and `listed` stays empty, which fails
  // the comparison below as long as the graph names a public header.
  std::ifstream doc(KESTRUN_DESIGN_DOC);
  std::string line;
  bool in_section = false;
  // Matches a path between backquotes made of lower-case letters, digits, `_` and `/` and ending
  // in `.h`; the group leaves the backquotes out. A header name with a capital or a hyphen would
  // not be found.
  static const std::regex path(R"(`([a-z0-9_/]+\.h)`)");
  while (std::getline(doc, line)) {
    // Each second-level heading switches the section on or off, and the heading must match to the
    // last character. A `### ` heading does not begin with `## `, so a subsection stays part of
    // its section.
    if (line.rfind("## ", 0) == 0) in_section = line == "## The public surface";
    // The list's items and their continuation lines; the prose around it may name other headers.
    if (!in_section || (line.rfind("- ", 0) != 0 && line.rfind("  ", 0) != 0)) continue;
    // One line may name several headers, so every match is taken; a header named twice counts once
    // in the set.
    for (std::sregex_iterator it(line.begin(), line.end(), path), end; it != end; ++it)
      listed.insert((*it)[1]);
  }
  // Comparing the sets catches both kinds of drift: a public header that the design leaves out and
  // a listed header that the graph does not make public.
  EXPECT_EQ(listed, layers.public_headers);
  for (const std::string& header : layers.public_headers)
    EXPECT_TRUE(fs::is_regular_file(fs::path(KESTRUN_SOURCE_DIR) / header)) << header;
}

TEST(IncludeLayersTest, TheUiLayerAndTheApplicationIncludeOnlyWhatTheyStandOn) {
  kestrun_test::TempDir dir;
  fs::path root = dir.path();
  for (const char* header :
       {"platform/jsonette/json.h", "core/foundation/kv_store.h", "core/model/ks_item.h", "core/data/data_writer.h",
        "core/api/api.h", "core/api/config.h", "ui/kit/view.h", "ui/kit/gtk/backend.h",
        "ui/kit/gtk/gtk_web_view_parts.h", "ui/kit/testing/clock.h",
        "app/bridge/item.h", "app/controls/button.h", "app/inbox/row.h", "app/conversation/cell.h",
        "app/shell/delegate.h"}) {
    write(root, header, "#pragma once\n");
  }
  // ui/kit/gtk lies inside ui/kit but is a layer of its own, so a file that may include
  // ui/kit/view.h may still not include ui/kit/gtk/backend.h.
  write(root, "ui/kit/headless/run_loop.cpp",
        "#include \"jsonette/json.h\"\n"               // platform: allowed
        "#include \"ui/kit/view.h\"\n"                 // its own folder
        "#include <gtk/gtk.h>\n"                        // outside the tree
        "#include \"core/foundation/kv_store.h\"\n"    // the core: refused
        "#include \"ui/kit/gtk/backend.h\"\n");        // a layer on top of it: refused
  // What a layer stands on is not passed on. The kit's headless file may include jsonette/json.h,
  // but the testing layer names ui/kit and not platform, so the same include is refused here.
  write(root, "ui/kit/testing/clock.cpp",
        "#include \"ui/kit/view.h\"\n"
        "#include \"jsonette/json.h\"\n");             // stands on ui/kit only
  // The opposite direction: a ranked layer may not include a layer beside the core, and the
  // violation has its own reason instead of "a higher layer".
  write(root, "core/model/item.cpp", "#include \"ui/kit/view.h\"\n");
  // Two rules apply to the bridge, and one include can break both: data_writer.h is outside what
  // the layer stands on and is not public, so it gets two entries. config.h gets the first kind
  // only.
  write(root, "app/bridge/item.cpp",
        "#include \"core/api/api.h\"\n"                // the facade
        "#include \"core/model/ks_item.h\"\n"          // a model value
        "#include \"ui/kit/view.h\"\n"
        "#include \"core/api/config.h\"\n"             // another header of the facade's folder
        "#include \"core/data/data_writer.h\"\n");
  // This and the next file show that the permission runs one way: app/inbox may include
  // app/controls/button.h, but app/controls may not include app/inbox/row.h.
  write(root, "app/controls/button.cpp",
        "#include \"app/bridge/item.h\"\n"
        "#include \"core/api/api.h\"\n"                // only the bridge reaches the core
        "#include \"app/inbox/row.h\"\n");
  write(root, "app/inbox/row.cpp",
        "#include \"app/controls/button.h\"\n"
        "#include \"app/conversation/cell.h\"\n"       // a sibling subsystem
        "#include \"app/shell/delegate.h\"\n");
  // A header can be allowed singly: backend.h passes while gtk_web_view_parts.h from the same
  // folder is refused.
  write(root, "app/main.cpp",
        "#include \"app/shell/delegate.h\"\n"
        "#include \"ui/kit/gtk/backend.h\"\n"
        "#include \"ui/kit/gtk/gtk_web_view_parts.h\"\n");  // the backend's own: refused
  write(root, "app/unplanned/thing.cpp", "\n");

  // This check uses the project's own graph, so changing what these layers stand on means changing
  // the expected list too.
  std::vector<std::string> violations = include_violations(root, graph());
  std::sort(violations.begin(), violations.end());
  std::vector<std::string> expected = {
      "app/bridge/item.cpp: includes core/api/config.h (not a layer it stands on: core/api)",
      "app/bridge/item.cpp: includes core/data/data_writer.h (not a layer it stands on: core/data)",
      "app/bridge/item.cpp: includes core/data/data_writer.h (not a public header)",
      "app/controls/button.cpp: includes app/inbox/row.h (not a layer it stands on: app/inbox)",
      "app/controls/button.cpp: includes core/api/api.h (not a layer it stands on: core/api)",
      "app/inbox/row.cpp: includes app/conversation/cell.h (not a layer it stands on: app/conversation)",
      "app/inbox/row.cpp: includes app/shell/delegate.h (not a layer it stands on: app/shell)",
      "app/main.cpp: includes ui/kit/gtk/gtk_web_view_parts.h (not a layer it stands on: ui/kit/gtk)",
      "app/unplanned/thing.cpp: in a folder of no layer",
      "core/model/item.cpp: includes ui/kit/view.h (a layer beside the core's: ui/kit)",
      "ui/kit/headless/run_loop.cpp: includes core/foundation/kv_store.h (not a layer it stands on: core/foundation)",
      "ui/kit/headless/run_loop.cpp: includes ui/kit/gtk/backend.h (not a layer it stands on: ui/kit/gtk)",
      "ui/kit/testing/clock.cpp: includes platform/jsonette/json.h (not a layer it stands on: platform)",
  };
  EXPECT_EQ(violations, expected);
}

// The kit's internal folder is the kit's own: its backends and test helpers reach it, the
// application and the run program, which stand on the kit, do not.
TEST(IncludeLayersTest, TheKitsInternalHeadersAreForTheKitAlone) {
  kestrun_test::TempDir dir;
  fs::path root = dir.path();
  for (const char* header :
       {"ui/kit/geometry.h", "ui/kit/window.h", "ui/kit/internal/presenter.h",
        "ui/kit/internal/row_heights.h", "ui/kit/internal/text/shaping.h", "ui/kit/gtk/backend.h",
        "ui/kit/gtk/window_canvas.h", "app/shell/delegate.h", "core/model/ks_item.h"}) {
    write(root, header, "#pragma once\n");
  }
  // The same include goes into many files below, so the outcome depends on where the including
  // file lies and not on how the include is written.
  const char* const internal = "#include \"ui/kit/internal/presenter.h\"\n";
  write(root, "ui/kit/window.cpp", internal);
  // The path resolves to ui/kit/internal/text/shaping.h. A subfolder of the internal folder is
  // internal as well, as the entry for app/inbox/cell.cpp shows.
  write(root, "ui/kit/text_view.cpp", "#include \"internal/text/shaping.h\"\n");  // relative, in a subfolder
  write(root, "ui/kit/internal/presenter.cpp",
        "#include \"ui/kit/internal/row_heights.h\"\n"
        "#include \"ui/kit/geometry.h\"\n");  // the kit's public headers
  // Files in ui/kit's nested folders count as inside the layer at any depth, down to
  // ui/kit/testing/gtk, so these four writes bring no violation.
  write(root, "ui/kit/headless/headless_presenter.cpp", internal);
  write(root, "ui/kit/gtk/gtk_presenter.cpp", internal);
  write(root, "ui/kit/testing/answers.cpp", internal);
  write(root, "ui/kit/testing/gtk/real_window.cpp", internal);
  write(root, "app/shell/delegate.cpp",
        "#include \"ui/kit/window.h\"\n"
        "#include \"ui/kit/internal/presenter.h\"\n");
  write(root, "app/main.cpp", "#include \"ui/kit/internal/row_heights.h\"\n");
  // Going up with `../..` does not avoid the rule: the path is resolved from app/inbox and
  // reported as ui/kit/internal/text/shaping.h.
  write(root, "app/inbox/cell.cpp", "#include \"../../ui/kit/internal/text/shaping.h\"\n");
  // Both the internal rule and the rule against layers beside the core would refuse this include;
  // one entry is expected, with the internal reason.
  write(root, "core/model/item.cpp", internal);
  // The project's graph gives this tool a layer, so it is checked, unlike the icon tool below.
  // Three of the six includes are refused: one as internal to the kit, and two as outside what the
  // tool stands on.
  write(root, "tools/kestrun_run/walk.cpp",
        "#include \"app/shell/delegate.h\"\n"
        "#include \"ui/kit/gtk/backend.h\"\n"
        "#include \"ui/kit/window.h\"\n"
        "#include \"ui/kit/internal/presenter.h\"\n"
        "#include \"ui/kit/gtk/window_canvas.h\"\n"
        "#include \"core/model/ks_item.h\"\n");
  write(root, "tools/icon_render/main.cpp", internal);  // a tool without a layer may include anything
  write(root, "tests/ui/kit/presenter_test.cpp", internal);

  std::vector<std::string> violations = include_violations(root, graph());
  std::sort(violations.begin(), violations.end());
  std::vector<std::string> expected = {
      "app/inbox/cell.cpp: includes ui/kit/internal/text/shaping.h (internal to ui/kit)",
      "app/main.cpp: includes ui/kit/internal/row_heights.h (internal to ui/kit)",
      "app/shell/delegate.cpp: includes ui/kit/internal/presenter.h (internal to ui/kit)",
      "core/model/item.cpp: includes ui/kit/internal/presenter.h (internal to ui/kit)",
      "tools/kestrun_run/walk.cpp: includes core/model/ks_item.h (not a layer it stands on: core/model)",
      "tools/kestrun_run/walk.cpp: includes ui/kit/gtk/window_canvas.h (not a layer it stands on: "
      "ui/kit/gtk)",
      "tools/kestrun_run/walk.cpp: includes ui/kit/internal/presenter.h (internal to ui/kit)",
  };
  EXPECT_EQ(violations, expected);
}

// An internal folder lies in a layer listed before it, and only the layers inside that one name its
// headers as items.
TEST(IncludeLayersTest, AnInternalFolderLiesInALayerThatAloneNamesItsHeaders) {
  kestrun_test::TempDir dir;
  write(dir.path(), "graph.txt",
        "layer platform\ninternal platform/own\ninternal ui/kit/internal\n"
        "layer platform/extra on platform/own/a.h\nlayer ui/kit on platform platform/own/sub/b.h\n");
  std::vector<std::string> errors;
  IncludeGraph graph = read_include_graph(fs::path(dir.path()) / "graph.txt", &errors);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "graph.txt:3: internal folder in no layer listed before it: ui/kit/internal",
                        "graph.txt:5: platform/own/sub/b.h is internal to platform"}));
  EXPECT_EQ(graph.internal_folders, (std::map<std::string, std::string>{{"platform/own", "platform"}}));
}

// A tool's layer and a layer inside it are walked as one tree: each file is checked once.
TEST(IncludeLayersTest, EachFileOfAToolsLayersIsCheckedOnce) {
  kestrun_test::TempDir dir;
  fs::path root = dir.path();
  write(root, "graph.txt",
        "layer platform\nlayer tools/run on platform\nlayer tools/run/walk on tools/run\n");
  std::vector<std::string> errors;
  IncludeGraph graph = read_include_graph(root / "graph.txt", &errors);
  ASSERT_EQ(errors, std::vector<std::string>{});
  write(root, "platform/files.h", "#pragma once\n");
  write(root, "tools/other/helper.h", "#pragma once\n");
  write(root, "tools/run/main.cpp", "#include \"platform/files.h\"\n");
  // This file lies under both tools/run and tools/run/walk, so walking each layer separately would
  // report it twice; the exact list below allows one entry. helper.h exists in the tree but in no
  // layer's folder, which gives the reason "outside every layer".
  write(root, "tools/run/walk/step.cpp", "#include \"tools/other/helper.h\"\n");

  EXPECT_EQ(include_violations(root, graph),
            std::vector<std::string>{
                "tools/run/walk/step.cpp: includes tools/other/helper.h (outside every layer)"});
}

TEST(IncludeLayersTest, TheLedgerIncludesTheJsonValueAndTheTrustHelperAlone) {
  kestrun_test::TempDir dir;
  fs::path root = dir.path();
  for (const char* header :
       {"platform/jsonette/json.h", "platform/harnvik/files.h", "app/bridge/trust_anchors.h",
        "app/bridge/http_bridge.h", "ui/kit/view.h", "app/bridge/item.h", "app/analytics/ledger/ledger.h"}) {
    write(root, header, "#pragma once\n");
  }
  // The ledger is allowed single headers, not their folders: json.h and trust_anchors.h pass,
  // while files.h from platform and http_bridge.h and item.h from app/bridge are refused.
  write(root, "app/analytics/ledger/uploader.cpp",
        "#include \"app/analytics/ledger/ledger.h\"\n"
        "#include \"jsonette/json.h\"\n"
        "#include \"app/bridge/trust_anchors.h\"\n"
        "#include <zlib.h>\n"
        "#include \"harnvik/files.h\"\n"           // the rest of platform: refused
        "#include \"app/bridge/http_bridge.h\"\n"  // the rest of the hooks: refused
        "#include \"ui/kit/view.h\"\n"
        "#include \"app/bridge/item.h\"\n");
  // No entry is expected here: the file in app/analytics may include the header of the ledger
  // layer nested below it.
  write(root, "app/analytics/event_logger.cpp", "#include \"app/analytics/ledger/ledger.h\"\n");
  std::vector<std::string> violations = include_violations(root, graph());
  std::sort(violations.begin(), violations.end());
  std::vector<std::string> expected = {
      "app/analytics/ledger/uploader.cpp: includes app/bridge/http_bridge.h (not a layer it stands on: "
      "app/bridge)",
      "app/analytics/ledger/uploader.cpp: includes app/bridge/item.h (not a layer it stands on: app/bridge)",
      "app/analytics/ledger/uploader.cpp: includes platform/harnvik/files.h (not a layer it stands on: "
      "platform)",
      "app/analytics/ledger/uploader.cpp: includes ui/kit/view.h (not a layer it stands on: ui/kit)",
  };
  EXPECT_EQ(violations, expected);
}

TEST(IncludeLayersTest, AGraphLineItCannotReadIsAnError) {
  kestrun_test::TempDir dir;
  write(dir.path(), "graph.txt",
        "# comment\n\nlayer platform\nlayer platform\ninterface core/x.h core/nowhere\nlayers core\n"
        "layer ui/kit on platform nowhere core/api/api.h\nlayer ui/kit/gtk on\n");
  std::vector<std::string> errors;
  // The returned graph is dropped because the errors alone matter. Reading goes on after a bad
  // line, so one pass reports all five.
  read_include_graph(fs::path(dir.path()) / "graph.txt", &errors);
  EXPECT_EQ(errors, (std::vector<std::string>{"layer listed twice: platform",
                                              "graph.txt:5: unknown layer core/nowhere",
                                              "graph.txt:6: cannot read: layers core",
                                              "graph.txt:7: unknown layer nowhere",
                                              "graph.txt:8: cannot read: layer ui/kit/gtk on"}));
}

}  // namespace
