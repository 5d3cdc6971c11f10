// A page's local file is decided by where its path leads, not by its URL's text, and only a
// regular file at the decided path opens.
#include "ui/kit/gtk/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kui::gtk {
namespace {

namespace fs = std::filesystem;

// Builds a small tree of real files and links in a temporary directory, then checks what
// decideLocalFile and openLocalFile make of it. SetUp creates two sibling folders, allowed and
// outside, with links that stay in, lead out, dangle or loop. The helpers url() and rules() turn
// names relative to root_ into file URLs and into rules that allow one folder. Three tests cover
// the decision, which starts from a URL; the last covers opening a path, with the tree changed
// first in some cases. Every test has a fresh tree, which TearDown removes.
class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kui-local-files-XXXXXX";
    // mkdtemp writes the unique suffix over the X's, so the template must be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Decisions give back resolved paths, so root_ must hold no link itself (/tmp may be one), or
    // the expected paths built from it would not match.
    root_ = fs::canonical(folder);
    fs::create_directories(root_ / "allowed/sub");
    fs::create_directories(root_ / "outside");
    // Each file contains its own relative name, so a test that reads it can tell which file it
    // got.
    for (const char* name : {"allowed/a.png", "allowed/sub/b.png", "outside/secret", "outside/b.png"}) {
      std::ofstream(root_ / name) << name;
    }
    // A relative target counts from the folder that holds the link: "a.png" stays in allowed,
    // while "../outside/secret" leaves it.
    fs::create_symlink("a.png", root_ / "allowed/inside-link");
    fs::create_symlink("../outside/secret", root_ / "allowed/out-link");
    fs::create_directory_symlink("../outside", root_ / "allowed/folder-out");
    fs::create_symlink("nowhere", root_ / "allowed/dangling");
    fs::create_symlink("loop", root_ / "allowed/loop");
    fs::create_directory_symlink("allowed", root_ / "linked-allowed");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string url(const std::string& relative) const { return "file://" + (root_ / relative).string(); }
  // The slash at the end marks a folder; AllowedPlacesAreResolvedToo leaves it out to allow a
  // single file.
  SubresourceRules rules(const std::string& folder = "allowed") const { return {{"data"}, {url(folder) + "/"}}; }

  fs::path root_;
};

TEST_F(LocalFilesTest, DecidesByWhereThePathLeads) {
  struct Case {
    const char* what;
    std::string url;
    std::string path;  // the file read, in `allowed`; empty: refused
  };
  const std::string allowed = url("allowed");
  // Several refused URLs name something that exists: "sub%2Fb.png" would reach sub/b.png if the
  // slash were decoded. The data scheme is in the rules, yet it names no local file.
  const Case cases[] = {
      {"a file of the folder", allowed + "/a.png", "a.png"},
      {"a file below it", allowed + "/sub/b.png", "sub/b.png"},
      {"its kui-file: request", "kui-file://" + (root_ / "allowed/a.png").string(), "a.png"},
      {"a link in the folder to a file in it", allowed + "/inside-link", "a.png"},
      {"a query and a fragment", allowed + "/a.png?size=2#top", "a.png"},
      {"..", allowed + "/../outside/secret", ""},
      {"escaped ..", allowed + "/%2e%2e/outside/secret", ""},
      {"a link out", allowed + "/out-link", ""},
      {"a file through a folder link out", allowed + "/folder-out/secret", ""},
      {"a missing file", allowed + "/missing.png", ""},
      {"a dangling link", allowed + "/dangling", ""},
      {"a link loop", allowed + "/loop", ""},
      {"another host", "file://example.com" + (root_ / "allowed/a.png").string(), ""},
      {"an escaped /", allowed + "/sub%2Fb.png", ""},
      {"a sibling folder", url("allowed-not") + "/a.png", ""},
      {"another scheme", "data:text/plain,a", ""},
  };
  for (const Case& c : cases) {
    LocalFileDecision decision = decideLocalFile(rules(), c.url);
    if (!c.path.empty()) {
      EXPECT_TRUE(decision.allowed()) << c.what << ": " << decision.refusal;
      EXPECT_EQ(decision.path, (root_ / "allowed" / c.path).string()) << c.what;
    } else {
      EXPECT_FALSE(decision.allowed()) << c.what;
      // A refusal must leave no path behind that a caller could go on to open.
      EXPECT_TRUE(decision.path.empty()) << c.what;
    }
  }
}

// The owner is asked with the resolved file, after the rules, and has the last word.
TEST_F(LocalFilesTest, TheOwnersCheckSeesTheResolvedFileAndHasTheLastWord) {
  SubresourceRules owned = rules();
  std::vector<std::string> asked;
  bool answer = true;
  // The lambda holds asked and answer by reference, so changing answer below changes the owner's
  // reply without new rules.
  owned.allowsFile = [&](const std::string& file) {
    asked.push_back(file);
    return answer;
  };
  EXPECT_TRUE(decideLocalFile(owned, url("allowed/inside-link")).allowed());
  EXPECT_FALSE(decideLocalFile(owned, url("allowed/out-link")).allowed()) << "the owner does not open the folders";
  EXPECT_FALSE(decideLocalFile(owned, url("allowed/missing")).allowed());
  // Three decisions led to two questions: inside-link was asked about as a.png, out-link as the
  // file outside, and the missing file not at all.
  EXPECT_EQ(asked, (std::vector<std::string>{url("allowed/a.png"), url("outside/secret")}));

  answer = false;
  LocalFileDecision refused = decideLocalFile(owned, url("allowed/a.png"));
  EXPECT_FALSE(refused.allowed());
  // The rules allow a.png, so the refusal has to name the owner as its source.
  EXPECT_NE(refused.refusal.find("owner"), std::string::npos) << refused.refusal;
}

// A folder named through a link is the folder it leads to; a file named alone takes only itself.
TEST_F(LocalFilesTest, AllowedPlacesAreResolvedToo) {
  EXPECT_EQ(decideLocalFile(rules("linked-allowed"), url("linked-allowed/a.png")).path,
            (root_ / "allowed/a.png").string());
  EXPECT_FALSE(decideLocalFile(rules("linked-allowed"), url("linked-allowed/out-link")).allowed());
  // Without the slash the entry is one file. It is a link too, so it resolves to a.png, and
  // sub/b.png stays refused.
  SubresourceRules file{{}, {url("allowed/inside-link")}};
  EXPECT_EQ(decideLocalFile(file, url("allowed/inside-link")).path, (root_ / "allowed/a.png").string());
  EXPECT_FALSE(decideLocalFile(file, url("allowed/sub/b.png")).allowed());
}

TEST_F(LocalFilesTest, OnlyARegularFileAtTheDecidedPathOpens) {
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so such
  // an open would hang the test.
  ASSERT_EQ(mkfifo((root_ / "allowed/fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::function<std::string()> path;  // the decided path, after whatever changed since
    bool opens;
  };
  const Case cases[] = {
      {"a regular file", [&] { return (root_ / "allowed/a.png").string(); }, true},
      {"a FIFO", [&] { return (root_ / "allowed/fifo").string(); }, false},
      {"a folder", [&] { return (root_ / "allowed/sub").string(); }, false},
      {"a link", [&] { return (root_ / "allowed/inside-link").string(); }, false},
      {"a missing file", [&] { return (root_ / "allowed/missing").string(); }, false},
      {"a hard link to a file outside",
       [&] {
         // A hard link has no target to resolve: the path is truly in allowed, but the file is the
         // same inode as outside/secret.
         fs::create_hard_link(root_ / "outside/secret", root_ / "allowed/hard.png");
         return (root_ / "allowed/hard.png").string();
       },
       false},
      {"a folder of the path replaced by a link since",
       [&] {
         // After the swap this path leads to outside/b.png, which SetUp created, so the refusal
         // can't come from a missing file.
         fs::rename(root_ / "allowed/sub", root_ / "allowed/sub-old");
         fs::create_directory_symlink("../outside", root_ / "allowed/sub");
         return (root_ / "allowed/sub/b.png").string();
       },
       false},
  };
  for (const Case& c : cases) {
    std::string error;
    // Called once for each case, just before opening, because the call may change the tree; making
    // the hard link a second time would throw.
    const std::string path = c.path();
    gint64 size = -1;
    FileHandle file = openLocalFile(path, error, &size);
    EXPECT_EQ(static_cast<bool>(file), c.opens) << c.what << ": " << error;
    EXPECT_EQ(error.empty(), c.opens) << c.what;
    if (file) {
      char text[64] = {};
      ASSERT_GT(read(file.get(), text, sizeof(text) - 1), 0);
      EXPECT_EQ(std::string(text), "allowed/a.png");
      EXPECT_EQ(size, 13);
    }
  }
}

}  // namespace
}  // namespace kui::gtk
