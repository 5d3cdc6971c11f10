// The search field of the real main window, over the real core and bridge with the sample mailbox
// synced from the local sync server: a word typed into it through the X server lists the
// conversations that hold it, first from the store at each key, then from the servers' search;
// the spinner shows while the servers search, and the cancel button ends the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/search/item_search_field.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "sample_main_window.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::waitFor;

class SearchWindowTest : public SampleMainWindowTest {
 protected:
  SearchWindowTest() : SampleMainWindowTest("com.kestrun.search-gui-test") {}

};

// Whether `text` holds `word` (in small letters), whatever the case of its letters.
bool holds(std::string text, const std::string& word) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find(word) != std::string::npos;
}

// The pixels of `rect` (window points) in `picture` that are not white.
size_t inkIn(const Picture& picture, const kui::Rect& rect) {
  size_t ink = 0;
  for (int y = int(rect.minY()); y < int(rect.maxY()); ++y) {
    for (int x = int(rect.minX()); x < int(rect.maxX()); ++x) {
      if (Picture::channel(picture.at(x, y), 1) < 240) ++ink;
    }
  }
  return ink;
}

// A word typed while the servers hold its search shows the spinner beside the text being edited;
// the cancel button ends that search; typed again, the servers' results list the conversations
// that hold the word, and only those.
TEST_F(SearchWindowTest, TypingIntoTheSearchFieldListsTheSampleMailboxsResults) {
  std::shared_ptr<MainWindow> window = controller_->mainWindow();
  const int64_t inboxRows = inbox_->lastRowNumber();
  // A word of the third row's subject, in small letters (the search ignores their case).
  const std::optional<Item> wanted = inbox_->itemAtRow(3);
  ASSERT_TRUE(wanted);
  std::string word;
  std::istringstream words(wanted->threadSubject());
  for (std::string w; words >> w;) {
    if (w.size() > word.size() && std::all_of(w.begin(), w.end(), [](unsigned char c) { return std::isalpha(c); }))
      word = w;
  }
  ASSERT_GE(word.size(), 3u) << wanted->threadSubject();
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });

  ItemSearchField& field = *controller_->searchField();
  const kui::Rect box = field.convertRectToView(field.bounds(), nullptr);
  kui::testing::RealInput input(*window);
  const auto typeWord = [&] {
    ASSERT_TRUE(input.click({box.midX(), box.midY()}));
    ASSERT_TRUE(waitFor([&] { return window->firstResponder() == &field; }));
    for (char c : word) ASSERT_TRUE(input.key(std::string(1, c)));
    ASSERT_TRUE(waitFor([&] { return field.stringValue() == word; })) << field.stringValue();
    EXPECT_EQ(inbox_->itemContextType(), ItemContext::Search);
  };
  // The pointer away from the list, where it would light a row's pill.
  const auto capture = [&](const char* name) {
    EXPECT_TRUE(input.moveTo({8, window->contentView()->bounds().height() - 8}));
    EXPECT_TRUE(kui::testing::waitForFrame(*window));
    std::optional<Picture> picture = kui::testing::capture(*window);
    if (picture) kui::testing::savePicture(*picture, name);
    return picture;
  };

  // The servers leave the full search unanswered: it runs on, the spinner turning, while the field
  // is still edited.
  server_->drop_next("SEARCH_QUERY", 1);
  ASSERT_NO_FATAL_FAILURE(typeWord());
  ASSERT_TRUE(waitFor([&] { return !server_->received("SEARCH_QUERY").empty(); }));
  ASSERT_TRUE(field.showsSpinner());
  ASSERT_TRUE(field.isEditing());
  std::optional<Picture> searching = capture("search-window-searching");
  ASSERT_TRUE(searching);
  EXPECT_GT(inkIn(*searching, field.convertRectToView(field.spinnerRect(), nullptr)), 20u)
      << "the spinner shows beside the editor";
  // The box's top border and its cancel button show around the editor.
  const kui::Rect text = field.convertRectToView(field.searchTextRect(), nullptr);
  EXPECT_EQ(inkIn(*searching, {text.minX(), box.minY(), text.width(), 1}), size_t(text.width()))
      << "the border above the text";
  EXPECT_GT(inkIn(*searching, field.convertRectToView(field.cancelButtonRect(), nullptr)), 20u);

  // A click on the cancel button ends the search, back to the inbox.
  const kui::Rect cancel = field.convertRectToView(field.cancelButtonRect(), nullptr);
  ASSERT_TRUE(input.click({cancel.midX(), cancel.midY()}));
  ASSERT_TRUE(waitFor([&] { return inbox_->itemContextType() == ItemContext::Inbox; }));
  EXPECT_EQ(field.stringValue(), "");
  EXPECT_FALSE(field.showsSpinner());

  // Typed again; half a second after the last key the full search runs, and its results list the
  // conversation.
  ASSERT_NO_FATAL_FAILURE(typeWord());
  ASSERT_TRUE(waitFor([&] { return inbox_->searchMode() == ItemSearchField::kSearchModeFull; }));
  ASSERT_TRUE(waitFor([&] { return inbox_->rowIndexForItemWithID(wanted->itemID()) > 0; }));
  ASSERT_TRUE(waitFor([&] { return !field.showsSpinner(); })) << "the search completes";
  EXPECT_EQ(server_->received("SEARCH_QUERY").size(), 2u) << "the servers were asked again";
  EXPECT_LT(inbox_->lastRowNumber(), inboxRows);
  for (int64_t row = inbox_->firstRowNumber(); row <= inbox_->lastRowNumber(); ++row) {
    const std::optional<Item> item = inbox_->itemAtRow(row);
    ASSERT_TRUE(item) << row;
    EXPECT_TRUE(holds(item->threadSubject() + " " + item->previewText(), word))
        << row << ": " << item->threadSubject();
  }

  std::optional<Picture> picture = capture("search-window");
  ASSERT_TRUE(picture);
  // The typed word shows in the field's box.
  EXPECT_GT(inkIn(*picture, {text.minX(), text.minY(), 60, text.height()}), 10u) << "the word is drawn in the field";
}

}  // namespace
}  // namespace kestrun
