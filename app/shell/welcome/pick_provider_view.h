// The provider picker ("Add Account"): a form holding two large provider buttons, Gmail over
// iCloud with a line between them, and a secondary "Cancel" button under it:
//
//   V:|-(80)-[form]-(78)-[cancel]         H:|-(30)-[form]-(30)-|
//   form: V:|[gmail(==95)]-(0)-[line(==1)]-(0)-[icloud(==95)]|     line: H:|-(17)-[line]-(17)-|
//
// Gmail asks the delegate addAccountForEmailType(1), iCloud addAccountForEmailType(2), Cancel
// cancelOnPickProviderView().
//
// Ownership: the delegate is held weakly. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/controls/kt_button.h"
#include "app/controls/simple_views.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_step_view.h"
#include "ui/kit/responder.h"

namespace kestrun {

class PickProviderViewDelegate {
 public:
  virtual ~PickProviderViewDelegate() = default;
  // `emailType` is an `EmailAccountType`: 1 Gmail, 2 iCloud.
  virtual void addAccountForEmailType(int32_t emailType) = 0;
  virtual void cancelOnPickProviderView() = 0;
};

class PickProviderView : public KTWelcomeStepView {
 public:
  // The buttons' actions, handled by the view.
  static constexpr char kGmailAction[] = "onGmail";
  static constexpr char kICloudAction[] = "onICloud";
  static constexpr char kCancelAction[] = "onCancel";
  // Layout: the Gmail button over the iCloud one, a line between them, kPickerTop below the
  // step's top.
  static constexpr double kPickerTop = 80;
  static constexpr double kProviderButtonHeight = 95;
  static constexpr double kProviderLineHeight = 1;

  PickProviderView() : PickProviderView(kui::Rect()) {}
  explicit PickProviderView(const kui::Rect& frame);

  std::shared_ptr<PickProviderViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickProviderViewDelegate> delegate) { delegate_ = std::move(delegate); }

  const std::shared_ptr<KTButton>& gmailButton() const { return gmailButton_; }
  const std::shared_ptr<KTButton>& icloudButton() const { return icloudButton_; }
  const std::shared_ptr<KTWelcomeButton>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<KTWelcomeFormView>& pickerView() const { return pickerView_; }
  const std::shared_ptr<KTSeparatorView>& separator() const { return separator_; }

  void onGmail(kui::Responder* sender);
  void onICloud(kui::Responder* sender);
  void onCancel(kui::Responder* sender);

 private:
  std::weak_ptr<PickProviderViewDelegate> delegate_;
  std::shared_ptr<KTWelcomeFormView> pickerView_;
  std::shared_ptr<KTButton> gmailButton_;
  std::shared_ptr<KTSeparatorView> separator_;
  std::shared_ptr<KTButton> icloudButton_;
  std::shared_ptr<KTWelcomeButton> cancelButton_;
};

}  // namespace kestrun
