// The inbox stand-in's view: the place's label across its top and, under it, each row of the list
// as two lines, the sender label over the subject, on a highlight when the row is selected. A row
// known only by its id shows the id in place of the subject. The stand-in does not scroll: a row
// that does not fit above the bottom edge is not drawn, nor are those after it.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "ui/kit/label.h"
#include "ui/kit/view.h"

namespace kestrun {

class InboxListView : public kui::View {
 public:
  struct Line {
    std::string itemID;
    std::optional<Item> item;
    bool selected = false;
  };

  static constexpr double kRowHeight = 52;

  InboxListView();

  const std::shared_ptr<kui::Label>& titleLabel() const { return title_; }
  const std::vector<Line>& lines() const { return lines_; }
  void setLines(std::vector<Line> lines);
  // Row `index`'s rectangle in the bounds.
  kui::Rect rowRect(size_t index) const;

  void layout() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::shared_ptr<kui::Label> title_;
  std::vector<Line> lines_;
};

}  // namespace kestrun
