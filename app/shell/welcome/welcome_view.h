// The welcome screen, the first step of a user who is not signed in: the application's mark, the
// primary "Sign in with Harnvik" button (Return presses it) and the maker's line under it, centred
// on the welcome background:
//
//   V:|-(60)-[icon]-(88)-[sign-in button]-(16)-[made by]-(18)-|
//
// The button tells the delegate signInWithHarnvik().
//
// Ownership: the delegate is held weakly. Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/ks_view.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_image_view.h"
#include "ui/kit/responder.h"

namespace kestrun {

class WelcomeViewDelegate {
 public:
  virtual ~WelcomeViewDelegate() = default;
  virtual void signInWithHarnvik() = 0;
};

class WelcomeView : public KSView {
 public:
  // The button's action, handled by the view.
  static constexpr char kSigninAction[] = "signinButtonHandler";

  WelcomeView() : WelcomeView(kui::Rect()) {}
  explicit WelcomeView(const kui::Rect& frame);

  std::shared_ptr<WelcomeViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WelcomeViewDelegate> delegate) { delegate_ = std::move(delegate); }

  const std::shared_ptr<KTWelcomeImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<KTWelcomeButton>& signinButton() const { return signinButton_; }
  const std::shared_ptr<KTWelcomeImageView>& madeByView() const { return madeByView_; }

  // The sign-in button's action.
  void signinButtonHandler(kui::Responder* sender);

 private:
  std::weak_ptr<WelcomeViewDelegate> delegate_;
  std::shared_ptr<KTWelcomeImageView> iconView_;
  std::shared_ptr<KTWelcomeButton> signinButton_;
  std::shared_ptr<KTWelcomeImageView> madeByView_;
};

}  // namespace kestrun
