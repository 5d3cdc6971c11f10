// The full-body window in a real window (GTK, WebKitGTK): an HTML e-mail and a plain one, each in a
// window of its own, drawn whole within the window's 560 by 720 points: the subject, the header,
// the line and the body, whose text fills its place at the body's width and scrolls inside it. A
// printed e-mail is a PDF that holds its text. The pictures are kept for a developer to look at.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/labels.h"
#include "app/controls/simple_views.h"
#include "app/conversation/cell/collapsible_email_header_view.h"
#include "app/conversation/cell/email_body_text_view.h"
#include "core/data/ui_utility.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "tests/app/conversation/fullbody/full_body_fixture.h"
#include "ui/kit/app_services.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/web_view.h"

namespace kestrun_test {
namespace {

using kestrun::FullBodyEmailWindow;
using kui::testing::Picture;

// The pixels of `rect` (window points) in `picture` that are not white.
size_t inkIn(const Picture& picture, const kui::Rect& rect) {
  size_t ink = 0;
  for (int y = int(rect.minY()); y < int(rect.maxY()) && y < picture.height(); ++y) {
    for (int x = int(rect.minX()); x < int(rect.maxX()) && x < picture.width(); ++x) {
      if (Picture::channel(picture.at(x, y), 1) < 240) ++ink;
    }
  }
  return ink;
}

// The text of a PDF file as pdftotext reads it, its runs of white space made single spaces; none
// when pdftotext is not installed. It reads with the system's fonts, not the web engine's.
std::optional<std::string> pdfText(const std::string& path) {
  if (std::system("command -v pdftotext > /dev/null 2>&1") != 0) return std::nullopt;
  FILE* pipe = popen(("env -u FONTCONFIG_FILE pdftotext '" + path + "' -").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  bool space = false;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (std::isspace(c)) {
      space = true;
      continue;
    }
    if (space && !text.empty()) text += ' ';
    space = false;
    text += static_cast<char>(c);
  }
  pclose(pipe);
  return text;
}

// The horizontal resolution, in pixels per inch of paper, of each picture of `width` pixels the PDF
// shows (pdfimages -list); nothing without pdfimages.
std::optional<std::vector<int>> pdfPictureResolutions(const std::string& path, uint32_t width) {
  if (std::system("command -v pdfimages > /dev/null 2>&1") != 0) return std::nullopt;
  FILE* pipe = popen(("pdfimages -list '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::vector<int> resolutions;
  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string page, num, type;
    uint32_t pictureWidth = 0;
    std::string skip;
    if (!(fields >> page >> num >> type >> pictureWidth) || type != "image" || pictureWidth != width) continue;
    for (int i = 0; i < 8; ++i) fields >> skip;  // height .. ID
    int ppi = 0;
    if (fields >> ppi) resolutions.push_back(ppi);
  }
  pclose(pipe);
  return resolutions;
}

struct Kind {
  const char* name;
  bool html;
};
constexpr Kind kKinds[] = {{"html", true}, {"plain", false}};

class FullBodyWindowTest : public ::testing::Test {
 protected:
  static constexpr const char* kSubject = "Plans for the garden";
  static constexpr const char* kFirstLine = "The seedlings arrived this morning.";
  static constexpr const char* kLastLine = "Speak soon, Ines";

  FullBodyWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    services_ = kui::AppServices::shared();
    kui::AppServices::setShared(recorded_);
    windows_.emplace(*recorded_);
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    change_store([](DBContext& context) {
      for (const auto& [id, name] : {std::pair<std::string, std::string>{"ines", "Ines Castell"},
                                     {"maya", "Maya Lind"}}) {
        libkestrun::internal::LocalContact row;
        row.set_CONTACTID(id);
        row.set_EMAILADDRESS(id + "@example.com");
        row.set_NAME(name);
        row.set_FULLDISPLAYNAME(name);
        row.set_SHORTDISPLAYNAME(name.substr(0, name.find(' ')));
        context.insertContact(row);
      }
    });
  }

  void TearDown() override {
    kui::WebView::setPrintDestination(std::nullopt);
    windows_.reset();
    kestrun::Api::shutDown();
    kui::AppServices::setShared(services_);
    kui::Bundle::setMain(nullptr);
  }

  // A long e-mail from Ines to Maya, with its full body stored (nothing to download), of the kind.
  static kestrun::Email storeEmail(const Kind& kind) {
    std::string body;
    for (int i = 0; i < 14; ++i) {
      const std::string paragraph =
          "Paragraph " + std::to_string(i + 1) + ": the beds by the fence get the tomatoes, the ones by the shed "
          "the beans and the herbs, and the path between them stays wide enough for the wheelbarrow.";
      body += kind.html ? "<p>" + paragraph + "</p>" : paragraph + "\n\n";
    }
    body = kind.html ? std::string("<h2>") + kFirstLine + "</h2>" + body + "<p>" + kLastLine + "</p>"
                     : std::string(kFirstLine) + "\n\n" + body + kLastLine + "\n";
    const std::string emailID = std::string("F-") + kind.name;
    const std::string itemID = std::string("I-") + kind.name;
    Item item = conversation(itemID, ItemState::Inbox, 300);
    item.set_SUBJECT(kSubject);
    Email row = message(emailID, itemID, 1772357400000);
    row.set_SUBJECT(kSubject);
    row.set_MFROMID("ines");
    row.set_CONVERSATION(body.substr(0, 200));
    row.set_CONVERSATIONISHTML(kind.html);
    row.set_FULLBODY(body);
    row.set_FULLBODYISHTML(kind.html);
    row.set_HASFULLBODY(true);
    store_rows({item}, {row});
    change_store([&](DBContext& context) { context.addToRecipient("maya", emailID); });
    return *kestrun::Api::emailWithID(emailID);
  }

  // The e-mail's window, shown, with its body's text drawn.
  std::shared_ptr<FullBodyEmailWindow> show(const kestrun::Email& email) {
    std::shared_ptr<FullBodyEmailWindow> window = FullBodyWindows::open(email);
    EXPECT_TRUE(window);
    if (!window) return nullptr;
    EXPECT_TRUE(kui::testing::showAndWait(window));
    if (window->htmlBody()) {
      EXPECT_TRUE(kui::testing::waitFor([&] { return window->htmlBody()->hasLoaded(); }));
    }
    return window;
  }

  // Evaluates in the HTML body's page and waits for the answer.
  static jsonette::Json evaluate(const FullBodyEmailWindow& window, const std::string& script) {
    std::optional<kui::WebResult> result;
    window.htmlBody()->webView().evaluate(script, kestrun::kScriptWorld,
                                          [&](const kui::WebResult& answer) { result = answer; });
    EXPECT_TRUE(kui::testing::waitFor([&] { return result.has_value(); }));
    return result && result->ok() ? result->value : jsonette::Json(nullptr);
  }

  TempDir dir_;
  ScopedEnv caches_;
  std::shared_ptr<kui::AppServices> services_;
  std::shared_ptr<kui::RecordingAppServices> recorded_ = std::make_shared<kui::RecordingAppServices>();
  std::optional<FullBodyWindows> windows_;
};

// Each kind of body fills the window as laid out: nothing clipped sideways, the text from the top
// of the body to its bottom edge, the rest scrolling inside it.
TEST_F(FullBodyWindowTest, EachKindOfBodyFillsItsWindowAtTheBodysWidth) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::shared_ptr<FullBodyEmailWindow> window = show(storeEmail(kind));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->contentView()->frame().size, (kui::Size{560, 720}));
    const kui::Rect body = window->body()->frame();
    EXPECT_EQ(body, kui::Rect(32, window->topSeparator()->frame().maxY() + 25, 560 - 66, body.height()));
    EXPECT_EQ(body.maxY(), 720 - 10);
    EXPECT_GT(body.height(), 300);

    if (kind.html) {
      // The page is laid out at the body's width, its text wrapping within it, and taller than it.
      EXPECT_EQ(evaluate(*window, "window.innerWidth").number_value(), body.width());
      EXPECT_LE(evaluate(*window, "document.documentElement.scrollWidth").number_value(), body.width());
      EXPECT_GT(evaluate(*window, "document.documentElement.scrollHeight").number_value(), body.height());
    } else {
      // The text view takes the scroll view's width, and its text's height, taller than the body.
      const kui::Size clip = window->scrolledTextBody()->contentSize();
      EXPECT_EQ(window->textBody()->frame().width(), clip.width);
      EXPECT_GT(window->textBody()->frame().height(), clip.height);
    }

    // Drawn, below the window's own title bar: the subject, the header, and the body's text down to
    // the body's bottom edge.
    auto shown = [&](const kui::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    const kui::Rect title = shown(*window->emailTitle());
    const kui::Rect header = shown(*window->headers());
    const kui::Rect inWindow = shown(*window->body());
    const kui::Rect top(inWindow.minX(), inWindow.minY(), inWindow.width(), 80);
    const kui::Rect bottom(inWindow.minX(), inWindow.maxY() - 80, inWindow.width(), 80);
    std::optional<Picture> picture;
    EXPECT_TRUE(kui::testing::waitFor([&] {
      picture = kui::testing::capture(*window);
      return picture && inkIn(*picture, top) > 300 && inkIn(*picture, bottom) > 300;
    }));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), window->frame().width());
    EXPECT_EQ(picture->height(), window->frame().height());
    EXPECT_GT(inkIn(*picture, title), 300);
    EXPECT_GT(inkIn(*picture, header), 100);
    kui::testing::savePicture(*picture, std::string("full-body-") + kind.name);
    window->close();
  }
}

// The window's print command prints the e-mail, without a dialog while the process prints into a
// file: a PDF that holds the subject, the sender, and the body from its first line to its last,
// every paragraph to its end (a plain body's lines wrap on paper rather than run off its edge).
TEST_F(FullBodyWindowTest, PrintedEmailIsAPdfOfItsText) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string pdf = dir_.file(std::string("printed-") + kind.name + ".pdf");
    kui::WebView::setPrintDestination(pdf);
    std::shared_ptr<FullBodyEmailWindow> window = show(storeEmail(kind));
    ASSERT_TRUE(window);
    window->printEmail();
    ASSERT_EQ(kestrun::KTHTMLPrinter::pending(), 1u);
    EXPECT_TRUE(kui::testing::waitFor([] { return kestrun::KTHTMLPrinter::pending() == 0; }));

    std::ifstream in(pdf, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written.starts_with("%PDF-")) << written.substr(0, 40);
    if (std::optional<std::string> text = pdfText(pdf)) {
      for (const std::string& expected : {std::string(kSubject), std::string("Ines Castell"), std::string(kFirstLine),
                                          std::string("Paragraph 14:"), std::string(kLastLine)}) {
        EXPECT_NE(text->find(expected), std::string::npos) << expected << " in: " << *text;
      }
      size_t ends = 0;
      for (size_t at = text->find("wheelbarrow."); at != std::string::npos; at = text->find("wheelbarrow.", at + 1)) {
        ++ends;
      }
      EXPECT_EQ(ends, 14u) << *text;
      // The header picture is drawn at twice its printed size: about 192 pixels per inch on paper,
      // not the 96 of a picture shown at its own size.
      if (auto resolutions = pdfPictureResolutions(pdf, libkestrun::UiUtility::kPrintHeaderImageWidth)) {
        ASSERT_FALSE(resolutions->empty()) << "the header picture is printed";
        for (int ppi : *resolutions) EXPECT_GT(ppi, 180);
      }
    } else {
      EXPECT_NE(written.find("/Type /Page"), std::string::npos) << "pdftotext is not installed: a page at least";
    }
    window->close();
  }
}

}  // namespace
}  // namespace kestrun_test
