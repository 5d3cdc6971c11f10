/*
 * Builds the welcome screen's three views, stacks them by constraints and passes a sign-in press
 * on. The press travels from the button by action name to the handler the constructor registers,
 * and from there to the delegate.
 */
#include "app/shell/welcome/welcome_view.h"

#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/bundle.h"

namespace kestrun {

WelcomeView::WelcomeView(const kui::Rect& frame)
    : KSView(frame),
      iconView_(std::make_shared<KTWelcomeImageView>(PellavineImage::imageNamed("kestrun"))),
      signinButton_(std::make_shared<KTWelcomeButton>(KTWelcomeButton::kPrimary)),
      madeByView_(std::make_shared<KTWelcomeImageView>(PellavineImage::imageNamed("madeby"))) {
  setBackgroundColor(PellavineColor::welcomeViewBackgroundColor());
  signinButton_->setTitle(kui::localized("Sign in with Harnvik"));
  // Target and action name work as a pair: the name set on the button must be the one registered
  // with handleAction below.
  signinButton_->setTarget(this);
  signinButton_->setAction(kSigninAction);
  signinButton_->setKeyEquivalent("\r");
  handleAction(kSigninAction, [this](kui::Responder* sender) { signinButtonHandler(sender); });

  KestrunView::addSubviews(*this, {iconView_, signinButton_, madeByView_});
  // Runs after addSubviews because it walks subviews(); a view added later would miss the
  // centring.
  for (const std::shared_ptr<kui::View>& view : subviews()) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    KestrunView::matchAttribute(*this, kui::LayoutAttribute::kCenterX, view.get(), this);
  }
  // The fixed gaps add up to 60 + 88 + 16 + 18 = 182, so at a height of 460 the three views share
  // 278 points.
  KestrunView::addVisualConstraintViews(*this,
                                        "V:|-(60)-[_iconView]-(88)-[_signinButton]-(16)-[_madeByView]-(18)-|",
                                        {{"_iconView", iconView_.get()},
                                         {"_signinButton", signinButton_.get()},
                                         {"_madeByView", madeByView_.get()}});
}

void WelcomeView::signinButtonHandler(kui::Responder*) {
  // The locked pointer keeps the delegate alive during the call; once the delegate is gone, a
  // press does nothing.
  if (std::shared_ptr<WelcomeViewDelegate> delegate = delegate_.lock()) delegate->signInWithHarnvik();
}

}  // namespace kestrun
