// The web resources: the icon variables and data URLs made from the bundle's images, the MIME
// table as the bridge's icon provider, the script overrides, and the bundle texts read once they
// can be. Every result is kept for the life of the process, so the tests that read the bundle run
// in a fresh process of their own (a death test re-running the program), against a bundle folder
// whose files they make themselves.
#include "app/conversation/email_web_code_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kestrun::AttachmentIconProvider;
using kestrun::EmailWebCodeManager;

constexpr char kDataURLPrefix[] = "data:image/png;base64,";

// Each character adds six bits, and a byte leaves as soon as eight are waiting. For "iVBO" the
// values 34, 21, 1 and 14 give 0x89, 'P' and 'N'. Bits left over at the padding are dropped, and a
// character outside the alphabet yields a text that no image made here can equal.
std::string decodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    if (value == std::string::npos) return "<not Base64>";
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// Binary mode keeps the \r\n inside the PNG signature as it is on every platform. The stream
// closes on return, so the bytes are in place before the bundle is read.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Holds what each test changes for the whole process, the death test style and the main bundle,
// and puts the style back and clears the bundle afterwards. Every test object has its own folder.
class EmailWebCodeManagerTest : public ::testing::Test {
 protected:
  // The "threadsafe" style starts the program anew for a death test and runs only that test up to
  // its checks. The "fast" style would merely fork, and the child would inherit whatever results
  // this process had already made.
  EmailWebCodeManagerTest() : style_(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // Runs before folder_ is destroyed, so no main bundle is left pointing at a removed folder.
  ~EmailWebCodeManagerTest() override {
    kui::Bundle::setMain(nullptr);
    GTEST_FLAG_SET(death_test_style, style_);
  }

  // Runs the checks in a new run of this test program, where nothing has been made yet.
  static void inFreshProcess(const std::function<void()>& checks) {
    // Only the child runs the checks, and its exit code is all that comes back: a failed EXPECT,
    // or an ASSERT that left the checks early, turns into 1 and fails the test here. The empty
    // pattern accepts any error output.
    EXPECT_EXIT(
        {
          checks();
          std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }

  void useBundle(const fs::path& folder) {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", folder.string()}));
  }

  // A PNG file's bytes for each image of the icon table and the close icon; lengths differ, so
  // every padding of Base64 is met.
  static std::string imageBytes(const std::string& name) { return "\x89PNG\r\n\x1a\n" + name; }

  // Must run before the first call that reads images, since what is found then is kept. The file
  // names come from the icon table itself, so an icon added there gets its file without a change
  // here.
  void writeImages() {
    for (const auto& [image, variable] : EmailWebCodeManager::iconFileNameMapping()) {
      writeFile(folder() / (image + ".png"), imageBytes(image));
    }
    // The close icon has an accessor of its own and is no entry of the table, so the loop does not
    // write it.
    writeFile(folder() / "attachment-close-icon.png", imageBytes("attachment-close-icon"));
  }

  fs::path folder() const { return folder_.path(); }

  std::string style_;
  kestrun_test::TempDir folder_;
};

TEST_F(EmailWebCodeManagerTest, TheIconScriptDeclaresEveryIconOnceAsAQuotedDataURL) {
  inFreshProcess([this] {
    writeImages();
    useBundle(folder());
    const std::string& script = EmailWebCodeManager::attachmentIconFilenames();
    const EmailWebCodeManager::Table& images = EmailWebCodeManager::iconFileNameMapping();
    const EmailWebCodeManager::Table& icons = EmailWebCodeManager::encodedIconMapping();

    // The whole text is declarations of the form `var name = "data:..."; `, nothing between them.
    const std::regex declaration(R"re(var (\w+) = "data:image/png;base64,([A-Za-z0-9+/]*=*)"; )re");
    std::set<std::string> declared;
    // End of the last match. Each match has to start exactly here, so stray text between two
    // declarations fails at the next match, and text after the last one fails the comparison with
    // the script's size.
    size_t consumed = 0;
    for (std::sregex_iterator match(script.begin(), script.end(), declaration), end; match != end; ++match) {
      EXPECT_EQ(static_cast<size_t>(match->position()), consumed) << script;
      consumed = static_cast<size_t>(match->position() + match->length());
      const std::string variable = (*match)[1];
      const std::string base64 = (*match)[2];
      // The insertion reports false for a name already seen, which catches an icon declared twice.
      EXPECT_TRUE(declared.insert(variable).second) << variable << " twice";
      EXPECT_EQ(base64.size() % 4, 0u) << variable;
      EXPECT_EQ(icons.at(variable), kDataURLPrefix + base64);
      // Goes back from the variable to its image name, because the bytes written for an image
      // contain that name: two icons with swapped pictures would be noticed.
      for (const auto& [image, name] : images) {
        if (name == variable) {
          EXPECT_EQ(decodeBase64(base64), imageBytes(image));
        }
      }
    }
    EXPECT_EQ(consumed, script.size()) << script;
    EXPECT_EQ(declared.size(), 13u);
    EXPECT_EQ(icons.size(), 13u);

    const std::string& close = EmailWebCodeManager::attachmentCloseIcon();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the prefix.
    ASSERT_EQ(close.rfind(kDataURLPrefix, 0), 0u);
    // sizeof counts the closing null as well: 23 less 1 skips the 22 characters of the prefix.
    EXPECT_EQ(decodeBase64(close.substr(sizeof(kDataURLPrefix) - 1)), imageBytes("attachment-close-icon"));
  });
}

TEST_F(EmailWebCodeManagerTest, AMissingImageKeepsItsDeclarationWithoutAPicture) {
  inFreshProcess([this] {
    writeImages();
    // Removed before anything is asked for, as a picture already read would be kept.
    fs::remove(folder() / "zip-attachment-icon.png");
    useBundle(folder());
    // Has to exist before the first call below, which is when the missing image is logged.
    kui::testing::LogCapture log;
    const std::string& script = EmailWebCodeManager::attachmentIconFilenames();
    EXPECT_NE(script.find("var zipIconURL = \"data:image/png;base64,\"; "), std::string::npos) << script;
    // The entry stays in the table with the bare prefix as its value, so looking up the key still
    // succeeds.
    EXPECT_EQ(EmailWebCodeManager::encodedIconMapping().at("zipIconURL"), kDataURLPrefix);
    // The other icons are unaffected. Eight signature bytes and the 23 letters of
    // "generic-attachment-icon" make 31 bytes, one more than a multiple of three, hence the two
    // padding signs.
    EXPECT_EQ(EmailWebCodeManager::encodedIconMapping().at("genericIconURL"),
              kDataURLPrefix + std::string("iVBORw0KGgpnZW5lcmljLWF0dGFjaG1lbnQtaWNvbg=="));
    // Exactly one message, although both the script and the table were asked for.
    EXPECT_EQ(log.messages(kui::LogLevel::kError),
              std::vector<std::string>{"attachment icon zip-attachment-icon.png is missing from the bundle"});
  });
}

TEST_F(EmailWebCodeManagerTest, EveryResultIsMadeOnceAndKept) {
  inFreshProcess([this] {
    writeImages();
    writeFile(folder() / "body.js", "var page = 1;");
    writeFile(folder() / "body.css", "body { margin: 0; }");
    useBundle(folder());
    const std::string& script = EmailWebCodeManager::attachmentIconFilenames();
    const std::string* body = EmailWebCodeManager::bodyJavascript();
    const std::string* style = EmailWebCodeManager::bodyCSS();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(*body, "var page = 1;");
    EXPECT_EQ(*style, "body { margin: 0; }");

    // Gone from the bundle, or changed there, nothing is read again.
    fs::remove_all(folder());
    // Addresses are compared, not contents: a text made again with equal contents would still
    // fail.
    EXPECT_EQ(&EmailWebCodeManager::attachmentIconFilenames(), &script);
    EXPECT_EQ(EmailWebCodeManager::bodyJavascript(), body);
    EXPECT_EQ(EmailWebCodeManager::bodyCSS(), style);
    EXPECT_EQ(*body, "var page = 1;");
    EXPECT_NE(script.find("var genericIconURL = \"data:image/png;base64,iVBOR"), std::string::npos);
    EXPECT_EQ(&EmailWebCodeManager::encodedIconMapping(), &EmailWebCodeManager::encodedIconMapping());
    // The close icon is first asked for here, after the folder has gone, so only its being kept is
    // checked and not its picture.
    EXPECT_EQ(&EmailWebCodeManager::attachmentCloseIcon(), &EmailWebCodeManager::attachmentCloseIcon());
    EXPECT_EQ(&EmailWebCodeManager::iconFileNameMapping(), &EmailWebCodeManager::iconFileNameMapping());
    EXPECT_EQ(&EmailWebCodeManager::mimeTypeMapping(), &EmailWebCodeManager::mimeTypeMapping());
    EXPECT_EQ(&EmailWebCodeManager::javascriptOverrides(), &EmailWebCodeManager::javascriptOverrides());
    EXPECT_EQ(EmailWebCodeManager::iconProvider(), EmailWebCodeManager::iconProvider());
  });
}

TEST_F(EmailWebCodeManagerTest, AMissingTextIsReadOnceItExists) {
  inFreshProcess([this] {
    useBundle(folder());
    // Without any bundle, and then without the files, every text is missing.
    kui::Bundle::setMain(nullptr);
    // A null answer must not be kept: the same function has to find its file later in this test.
    EXPECT_EQ(EmailWebCodeManager::signatureJavascript(), nullptr);
    useBundle(folder());
    const std::vector<std::pair<std::string, const std::string* (*)()>> texts = {
        {"body.js", &EmailWebCodeManager::bodyJavascript},
        {"body.css", &EmailWebCodeManager::bodyCSS},
        {"signature.js.txt", &EmailWebCodeManager::signatureJavascript},
        {"compose.css.txt", &EmailWebCodeManager::composeCSS},
    };
    for (const auto& [file, text] : texts) EXPECT_EQ(text(), nullptr) << file;

    // Each appears in turn; the others stay missing until theirs does.
    for (size_t i = 0; i < texts.size(); ++i) {
      // The last two bytes are one accented letter in UTF-8, which shows that text beyond ASCII
      // comes through unchanged.
      const std::string contents = "/* " + texts[i].first + " */ \xC3\xA9";
      writeFile(folder() / texts[i].first, contents);
      const std::string* read = texts[i].second();
      ASSERT_NE(read, nullptr) << texts[i].first;
      EXPECT_EQ(*read, contents);
      EXPECT_EQ(texts[i].second(), read);
      // A file that appears must not make another text available, so the ones still to come are
      // asked again after each step.
      for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_EQ(texts[j].second(), nullptr) << texts[j].first;
    }
  });
}

TEST_F(EmailWebCodeManagerTest, TheProviderAnswersTheIconOfAMimeType) {
  inFreshProcess([this] {
    writeImages();
    useBundle(folder());
    std::shared_ptr<const AttachmentIconProvider> provider = EmailWebCodeManager::iconProvider();
    // An empty key stands for a type without an icon of its own. The ZIP types belong here even
    // though the icon table has a zipIconURL.
    const struct {
      const char* mimeType;
      const char* key;
    } cases[] = {
        {"audio/mp4", "videoIconURL"},
        {"audio/MP4A-LATM", "videoIconURL"},  // as the system's type table spells it
        {"video/quicktime", "videoIconURL"},
        {"application/zip", ""},
        {"application/x-zip-compressed", ""},
        {"text/calendar", "genericIconURL"},
        {"application/x-x509-user-cert", "genericIconURL"},
        {"text/csv", "spreadsheetIconURL"},
        {"application/vnd.ms-excel.sheet.macroEnabled.12", "spreadsheetIconURL"},
        {"application/vnd.ms-excel.sheet.macroenabled.12", "spreadsheetIconURL"},
        {"application/vnd.apple.keynote", "powerpointIconURL"},
        {"application/msword", "wordIconURL"},
        {"text/plain", "documentIconURL"},
        {"application/pdf", "documentIconURL"},
        {"image/jpg", "photoIconURL"},
        {"image/webp", ""},
        {"text/html", "htmlIconURL"},
        {"text/vcard", "profileIconURL"},
        {"application/x-cisco-vpn-settings", "vpnIconURL"},
        {"", ""},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(provider->iconKeyForMimeType(c.mimeType), c.key) << c.mimeType;
      // An empty key names no icon, so there is no data URL to compare.
      if (*c.key != '\0') {
        EXPECT_EQ(provider->encodedIconForKey(c.key), EmailWebCodeManager::encodedIconMapping().at(c.key));
      }
    }
    EXPECT_EQ(EmailWebCodeManager::mimeTypeMapping().at("audio/mp4"), "videoIconURL");
    EXPECT_EQ(EmailWebCodeManager::mimeTypeMapping().count("application/zip"), 0u);
    // An unknown key gives no value at all, unlike a known icon whose image is missing, which
    // gives the bare prefix.
    EXPECT_EQ(provider->encodedIconForKey("noSuchIconURL"), std::nullopt);
    EXPECT_EQ(provider->encodedIconForKey(AttachmentIconProvider::kGenericIconKey),
              kDataURLPrefix + std::string("iVBORw0KGgpnZW5lcmljLWF0dGFjaG1lbnQtaWNvbg=="));
  });
}

// Needs no fresh process, as it reads just the two fixed tables and no bundle file.
TEST_F(EmailWebCodeManagerTest, TheMimeTableNamesOnlyIconsOfTheIconTable) {
  std::set<std::string> variables;
  for (const auto& [image, variable] : EmailWebCodeManager::iconFileNameMapping()) variables.insert(variable);
  // The set merges repeated names, so 13 means that many different variables. This and the 46
  // below change with the tables.
  EXPECT_EQ(variables.size(), 13u);
  EXPECT_EQ(EmailWebCodeManager::mimeTypeMapping().size(), 46u);
  for (const auto& [type, variable] : EmailWebCodeManager::mimeTypeMapping()) {
    EXPECT_EQ(variables.count(variable), 1u) << type << " -> " << variable;
  }
}

TEST_F(EmailWebCodeManagerTest, TheOverridesEmptyFourteenMembersOnOneLine) {
  const std::string& script = EmailWebCodeManager::javascriptOverrides();
  EXPECT_EQ(script.find('\n'), std::string::npos);
  // A statement ends with a space or with the end of the text, so the last one needs no trailing
  // space.
  const std::regex statement(R"((\w+)\.prototype\.(\w+) = function \(thisArg\) \{ \};( |$))");
  std::vector<std::string> members;
  size_t consumed = 0;
  for (std::sregex_iterator match(script.begin(), script.end(), statement), end; match != end; ++match) {
    EXPECT_EQ(static_cast<size_t>(match->position()), consumed);
    consumed = static_cast<size_t>(match->position() + match->length());
    members.push_back((*match)[1].str() + "." + (*match)[2].str());
  }
  EXPECT_EQ(consumed, script.size());
  // The order counts too: five members of Window, four of Location and five of XMLHttpRequest.
  EXPECT_EQ(members, (std::vector<std::string>{
                         "Window.alert", "Window.createPopup", "Window.prompt", "Window.print", "Window.location",
                         "Location.assign", "Location.reload", "Location.replace", "Location.href",
                         "XMLHttpRequest.open", "XMLHttpRequest.send", "XMLHttpRequest.init",
                         "XMLHttpRequest.openRequest", "XMLHttpRequest.sendAsBinary"}));
}

}  // namespace
