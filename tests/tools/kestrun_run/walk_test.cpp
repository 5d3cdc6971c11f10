// The run program end to end in a display of its own: it walks the application from launch to
// the inbox against the local sync server, prints every state on the way in order, writes a
// picture of each step that shows what the step's window draws, and exits 0.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/kit/testing/gtk/picture.h"

namespace {

namespace fs = std::filesystem;
using kui::testing::Picture;

struct Outcome {
  int status = -1;
  std::string output;
};

Outcome runProgram(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, read);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// The share of pixels that differ from the picture's most common one: 0 for a blank picture.
double inkShare(const Picture& picture) {
  std::map<uint32_t, size_t> counts;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) ++counts[picture.at(x, y)];
  size_t most = 0;
  for (const auto& [pixel, count] : counts) most = std::max(most, count);
  const double all = static_cast<double>(picture.width()) * picture.height();
  return all == 0 ? 0 : 1 - static_cast<double>(most) / all;
}

TEST(KestrunRunWalk, PrintsTheStatesInOrderAndPicturesEachStep) {
  kestrun_test::TempDir dir;
  const std::string state = dir.file("run-state");
  const Outcome outcome = runProgram(std::string(KESTRUN_RUN_PROGRAM) + " --walk " + state);
  ASSERT_EQ(outcome.status, 0) << outcome.output;

  // The walk's milestones, each after the one before.
  const std::vector<std::string> milestones = {
      "launch\n",
      "state: KSAppStateHarnvikAuth\n",
      "signed in to the maker account as maya.lind@example.com\n",
      "state: KSAppStateNoAccounts\n",
      "mail account added: maya.lind@example.com\n",
      "state: KSAppStateInbox\n",
      "account details done: the main window opens\n",
      "inbox synced: ",
      "quit\n",
      "core shut down\n",
      "sync server stopped\n",
  };
  size_t at = 0;
  for (const std::string& milestone : milestones) {
    const size_t found = outcome.output.find(milestone, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << milestone << "\n" << outcome.output;
    at = found + milestone.size();
  }
  // Linking passes through the link state between sign-in and no-accounts, never after.
  EXPECT_EQ(outcome.output.find("state: KSAppStateHarnvikLink", outcome.output.find("state: KSAppStateNoAccounts")),
            std::string::npos);

  // One picture per step with a window, each the window's size and with something drawn in it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(state + "/screens")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"01-sign-in.png", "02-no-accounts.png", "03-account-details.png", "04-inbox.png"}))
      << outcome.output;
  for (const std::string& name : names) {
    std::optional<Picture> picture = Picture::readPNG(state + "/screens/" + name);
    ASSERT_TRUE(picture) << name;
    EXPECT_GE(picture->width(), 400) << name;
    EXPECT_GE(picture->height(), 250) << name;
    EXPECT_GT(inkShare(*picture), 0.05) << name << " is blank";
  }
}

}  // namespace
