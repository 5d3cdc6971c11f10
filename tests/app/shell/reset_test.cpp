// The account reset a build may ask for at launch, and the version order it uses.
#include <filesystem>
#include <fstream>

#include "shell_fixture.h"
#include "ui/kit/defaults.h"

namespace shell_test {
namespace {

using kestrun::KSAppStateLoading;

// Digit runs compare as numbers, not as text: "2.10" beats "2.9" because 10 > 9, and "2.010"
// equals "2.10" because leading zeros add no value. When one version is a prefix of the other, the
// longer one is newer.
TEST(BundleVersionOrderTest, RunsOfDigitsCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  for (const Case& c : std::initializer_list<Case>{{"2.10", "2.9", 1},
                                                    {"2.9", "2.10", -1},
                                                    {"2.10", "2.10", 0},
                                                    {"10", "9", 1},
                                                    {"2.010", "2.10", 0},
                                                    {"2.10.1", "2.10", 1},
                                                    {"2.10b", "2.10a", 1},
                                                    {"", "1", -1}}) {
    EXPECT_EQ(KSAppStateLoading::compareBundleVersion(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
}

TEST_F(ShellTest, ANewerResetVersionDeletesTheCachesBeforeSetUpAndIsAlwaysStored) {
  struct Case {
    std::optional<std::string> stored;
    bool resets;
  };
  // Must be set before launch(), which copies it into the environment of each new delegate.
  resetVersionsBefore_ = "2.10";
  for (const Case& c : {Case{"2.9", true}, Case{"2.10", false}, Case{std::nullopt, false}, Case{"", false}}) {
    SCOPED_TRACE(c.stored.value_or("nothing stored"));
    const std::shared_ptr<kui::Defaults> defaults = kui::Defaults::standard();
    if (c.stored) {
      defaults->setString("KTPrevResetVersion", *c.stored);
    } else {
      // The launch of the previous round stored "2.10" in these same defaults, so a case with
      // nothing stored has to remove it.
      defaults->remove("KTPrevResetVersion");
    }
    std::filesystem::create_directories(caches());
    // A marker from an earlier run: it survives the launch unless the caches were deleted.
    std::ofstream(caches() + "/from-before") << "x";
    // The recorded alerts add up over the rounds, so each round checks only the increase.
    const size_t shown = answers_.presentations().size();
    if (c.resets) answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));

    launch();
    EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
    EXPECT_EQ(std::filesystem::exists(caches() + "/from-before"), !c.resets);
    EXPECT_EQ(answers_.presentations().size(), shown + (c.resets ? 1 : 0));
    if (c.resets) {
      EXPECT_EQ(answers_.presentations().back().messageText,
                "This build introduces incompatible changes. Please re-authenticate to continue testing.");
    }
    // Holds without a reset too: with nothing stored before, the launch still records "2.10".
    EXPECT_EQ(defaults->stringForKey("KTPrevResetVersion"), std::optional<std::string>("2.10"));

    // The next launch is a new process.
    delegate_.reset();
    kestrun::Api::shutDown();
    // Clears the process-wide state, such as the loading state's one-time flag, that would
    // otherwise carry over into the next round.
    resetShell();
  }
}

}  // namespace
}  // namespace shell_test
