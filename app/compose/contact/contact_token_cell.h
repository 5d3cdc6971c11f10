// One recipient of a recipient token field (contact_token_text_view.h): the attachment cell of a
// token character, which holds the recipient and draws it as a rounded outline around its title.
//
// The title is what the token shows: the name when there is one, else the address; for a token
// made from a contact, the contact's full display name. The short name of a contact is kept only
// for the participant dictionary (contactDict). No address is checked here: the compose view
// checks them when it sends.
//
// Geometry: the cell is the title's width in the token font plus 8 before it, 8 after it and a
// gap of 5 to the next token, by 24; its bottom stands 7 below the baseline. The outline is drawn
// in the cell less the gap, on half points, with corners of 4: blue while the cell is highlighted
// (selected), else medium light grey; never filled.
//
// A click on the cell selects its token: the cell hands itself to its target's selectToken at
// once and does not follow the drag.
//
// Ownership: the text that holds the token character owns the cell; the target is held weakly.
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/record_values.h"
#include "app/bridge/shared_values.h"
#include "ui/kit/text_attachment_cell.h"

namespace kestrun {

class ContactTokenCell;

// What a click on a token calls.
class ContactTokenCellTarget {
 public:
  virtual void selectToken(ContactTokenCell& cell) = 0;

 protected:
  ~ContactTokenCellTarget() = default;
};

class ContactTokenCell : public kui::TextAttachmentCell {
 public:
  static constexpr double kTitleInset = 8;
  static constexpr double kGap = 5;
  static constexpr double kHeight = 24;
  static constexpr double kBaselineOffset = -7;
  static constexpr double kCornerRadius = 4;

  // The title is the name when one is given, else the address.
  ContactTokenCell(std::string emailAddress, std::optional<std::string> fullName);
  explicit ContactTokenCell(const Contact& contact);

  const std::string& emailAddress() const { return emailAddress_; }
  const std::optional<std::string>& fullName() const { return fullName_; }
  const std::string& title() const { return title_; }

  // The short name made of a full one: the name itself.
  static std::string shortNameFromFullName(const std::string& fullName) { return fullName; }
  // The participant dictionary: full display name (the name, else the address), short display
  // name (the contact's, else the short form of the full one) and address.
  jsonette::Json contactDict() const;
  // {"address": the address, "name": the name, else the address}.
  jsonette::Json sendingDict() const;
  // The name (else the address) with the address.
  EmailName emailName() const;
  // "Name <address>" with both, either alone with one, "" with neither.
  std::string description() const;

  void setTarget(std::weak_ptr<ContactTokenCellTarget> target) { target_ = std::move(target); }

  kui::Size cellSize() const override;
  kui::Point cellBaselineOffset() const override { return {0, kBaselineOffset}; }
  void drawWithFrame(kui::DrawContext& context, const kui::Rect& frame, kui::View& controlView) override;
  bool wantsToTrackMouse() const override { return true; }
  bool wantsToTrackMouseForEvent(const kui::Event& /*event*/, const kui::Rect& /*cellFrame*/,
                                 kui::View& /*controlView*/, size_t /*characterIndex*/) const override {
    return true;
  }
  bool trackMouse(const kui::Event& event, const kui::Rect& cellFrame, kui::View& controlView,
                  bool untilMouseUp) override;

 private:
  // The title's width on one line in the token attributes, rounded up.
  double titleWidth() const;

  std::string emailAddress_;
  std::optional<std::string> fullName_;
  std::optional<std::string> shortName_;
  std::string title_;
  std::weak_ptr<ContactTokenCellTarget> target_;
};

}  // namespace kestrun
