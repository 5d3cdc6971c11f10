// LinkDialogView: the content of the compose editor's insert-link sheet. A label, "Enter the
// Internet address (URL) for this link.", the address field below it and, below the field at the
// right, "Cancel" (Escape) and "OK" (Return), each 80 points wide; the label and the field are 300
// points wide. OK starts disabled and follows the user's edits of the field: enabled exactly while
// the link finder finds a link in the field's whole text. A text put in the field by code leaves
// OK as the last edit left it.
//
// The link finder is given by the dialog's maker (the editor), so that the dialog decides with the
// detector the rest of the application uses.
//
// Laid out by constraints once made (standard spacing where the formats have a dash):
//   H:[cancelBtn(80)]-[_okBtn(80)]-|    V:[_okBtn]-|    V:[cancelBtn]-|
//   H:|-[_urlTextField(300)]-|          H:|-[textLabel(300)]-|
//   V:|-[textLabel]-[_urlTextField]-[_okBtn]    V:|-[textLabel]-[_urlTextField]-[cancelBtn]
//
// The delegate is not owned; its owner clears it before it goes. Views are made with
// std::make_shared. Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/kit/button.h"
#include "ui/kit/label.h"
#include "ui/kit/text_field.h"
#include "ui/kit/view.h"

namespace kestrun {

class LinkDialogViewDelegate {
 public:
  virtual void dialogOkHandler() = 0;
  virtual void dialogCancelHandler() = 0;

 protected:
  ~LinkDialogViewDelegate() = default;
};

class LinkDialogView : public kui::View, private kui::TextFieldDelegate {
 public:
  using LinkFinder = std::function<bool(const std::string& text)>;

  static constexpr const char* kLabelText = "Enter the Internet address (URL) for this link.";
  static constexpr double kButtonWidth = 80;
  static constexpr double kFieldWidth = 300;

  explicit LinkDialogView(LinkFinder linkFinder);

  const std::shared_ptr<kui::TextField>& urlTextField() const { return urlTextField_; }
  const std::shared_ptr<kui::Button>& okBtn() const { return okBtn_; }
  const std::shared_ptr<kui::Button>& cancelBtn() const { return cancelBtn_; }
  const std::shared_ptr<kui::Label>& textLabel() const { return textLabel_; }
  LinkDialogViewDelegate* delegate() const { return delegate_; }
  void setDelegate(LinkDialogViewDelegate* delegate) { delegate_ = delegate; }

  void okBtnHandler(kui::Responder* sender);
  void cancelBtnHandler(kui::Responder* sender);

 private:
  // kui::TextFieldDelegate.
  void controlTextDidChange(kui::TextField& field) override;

  std::shared_ptr<kui::Button> makeButton(const char* title, const char* keyEquivalent, const char* action);

  LinkFinder linkFinder_;
  std::shared_ptr<kui::TextField> urlTextField_;
  std::shared_ptr<kui::Button> okBtn_;
  std::shared_ptr<kui::Button> cancelBtn_;
  std::shared_ptr<kui::Label> textLabel_;
  LinkDialogViewDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
