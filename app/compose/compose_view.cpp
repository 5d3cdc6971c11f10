/*
 * Builds the view a message is written in, with header fields above a web page for the body and a
 * row of controls, and switches the header between collapsed and expanded. make constructs the
 * object and calls build, which creates the subviews, fills them from the draft, and then inserts
 * them and lays them out. The two header states differ in one height constraint, the visibility of
 * the Cc, Bcc and From rows, and the disclosure button's action. Each switch raises
 * headerChanges_, by which a late collapse completion sees that it has been overtaken.
 */
#include "app/compose/compose_view.h"

#include <algorithm>
#include <numbers>
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/bundle.h"
#include "ui/kit/key_view_loop.h"
#include "ui/kit/log.h"
#include "ui/kit/transaction.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// The disclosure button carries one of these two actions at a time, so one button both opens and
// closes the header; build registers a handler for each.
constexpr char kExpandAction[] = "expandInputFields:";
constexpr char kCollapseAction[] = "collapseInputFields:";

std::string localized(const std::string& key) {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  // Without a main bundle the key itself is shown, which is why the keys are readable labels.
  return bundle ? bundle->localizedString(key) : key;
}

}  // namespace

ComposeView::ComposeView(kui::Rect frame, std::optional<Draft> draft, bool presentInline,
                         ComposeViewDelegate* delegate)
    : draft_(std::move(draft)), delegate_(delegate), presentInline_(presentInline) {
  setFrame(frame);
}

std::shared_ptr<ComposeView> ComposeView::make(kui::Rect frame, std::optional<Draft> draft, bool presentInline,
                                               ComposeViewDelegate* delegate) {
  std::shared_ptr<ComposeView> view(new ComposeView(frame, std::move(draft), presentInline, delegate));
  // Runs after the shared_ptr has taken the view: inside the constructor weak_from_this would
  // still be empty.
  view->build();
  return view;
}

// The subviews are held by shared_ptr and can outlive this view, so their delegate links back to
// it are cut before its members go.
ComposeView::~ComposeView() {
  for (KTContactField* field : recipientFields()) {
    field->setDelegate(nullptr);
  }
  subjectField_->setDelegate(nullptr);
  collapsedToField_->setFieldDelegate(nullptr);
  composeControls_->setDelegate(nullptr);
  composeWebView_->setComposeWebviewDelegate(nullptr);
  bridge_.reset();  // clears the engine view's delegate
}

void ComposeView::build() {
  handleAction(kSendAction, [this](kui::Responder* sender) { sendForCurrentlyFocusedComposeView(sender); });
  // Only recorded in calls_; no font changes here.
  handleAction("changeFont", [this](kui::Responder*) { calls_.push_back("changeFont"); });
  handleAction(kExpandAction, [this](kui::Responder* sender) { expandInputFields(sender); });
  handleAction(kCollapseAction, [this](kui::Responder* sender) { collapseInputFields(sender); });
  handleAction("titleBarButtonClicked", [this](kui::Responder* sender) { titleBarButtonClicked(sender); });

  edited_ = true;
  if (draft_) {
    baseEmailID_ = draft_->baseEmailId();
    if (baseEmailID_) {
      // When the base email is not found, the conversation length keeps the value it had.
      if (std::optional<Email> email = LibKestrun::emailWithID(*baseEmailID_)) {
        emailConversationLength_ = static_cast<int32_t>(email->emailConversation().size());
      }
    }
  }
  createSubviews();
  populateSubviewsWithDraft();
  populateComposeViewWithDraft();
  // A reply or other derived draft that lacks its full body asks for it through the base email;
  // without a base ID, or when the email is not found, nothing is requested.
  if (draft_ && draft_->type() != email_send_type::kNew && !draft_->isFullBody() && baseEmailID_) {
    if (std::optional<Email> email = LibKestrun::emailWithID(*baseEmailID_)) downloadFullbodyEmailIfExists(*email);
  }
  if (draft_ && draft_->type() == email_send_type::kNew) populateSignature();
  insertSubviews();
  // The recipient fields get their delegate only after they have been filled, so nothing they
  // report while filling can expand the header.
  for (KTContactField* field : recipientFields()) {
    field->setDelegate(this);
  }
  installConstraints();
  updateEnabledStatusForSend();
  // Must follow installConstraints, which creates the snap constraint that collapsing
  // dereferences.
  collapseWithAnimation(false);
  // The body is left out of this save; it reaches the view through the page's frozenDraft pushes.
  persistToDraftIncludeBody(false);
  resaveStubLater();
}

// Subviews.

void ComposeView::createSubviews() {
  headerView_ = std::make_shared<FlippedView>();

  toField_ = std::make_shared<KTCollapsibleField>(localized("To:"));
  ccField_ = std::make_shared<KTContactField>(localized("Cc:"));
  bccField_ = std::make_shared<KTContactField>(localized("Bcc:"));

  fromField_ = std::make_shared<KTEmailAccountDropdown>();
  fromField_->setTarget(this);
  fromField_->setAction("fromFieldClicked:");
  handleAction("fromFieldClicked:", [this](kui::Responder*) { updateTitleBarButton(); });

  subjectField_ = std::make_shared<ComposeViewSubjectField>();
  subjectField_->setDelegate(this);

  collapsedToField_ = std::make_shared<CollapsedToField>();
  collapsedToField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  collapsedToField_->setFieldDelegate(this);
  toField_->setCollapsedField(collapsedToField_);
  // Every recipient field is a source, not only To, so the collapsed row can still stand for Cc
  // and Bcc addresses while their rows are hidden.
  for (KTContactField* field : recipientFields()) {
    collapsedToField_->addSourceField(field->contactField());
  }

  detailDisclosureButton_ = std::make_shared<KTButton>();
  // A layer rotates about its anchor point; with the centre as anchor the button turns in place
  // when the header opens.
  detailDisclosureButton_->layer().setAnchorPoint({0.5, 0.5});
  detailDisclosureButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  detailDisclosureButton_->setTarget(this);
  detailDisclosureButton_->setAction(kExpandAction);
  if (ImageRef image = PellavineImage::cachedImageNamed(expanderImage())) detailDisclosureButton_->setImage(*image);

  topSeparator_ = std::make_shared<KTSeparatorView>();
  realTopSeparator_ = std::make_shared<KTSeparatorView>();

  composeWebView_ = std::make_shared<ComposeEmailWebView>(holdsLink);
  composeWebView_->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewHeightSizable);
  composeWebView_->setComposeWebviewDelegate(this);
  loadComposePage();

  // Picks the WebViewDelegate base by type. The handlers below capture a bare `this`, so the
  // bridge must not outlive the view; the destructor resets it explicitly.
  kui::WebViewDelegate* pageDelegate = this;
  bridge_ = std::make_unique<WebViewBridge>(composeWebView_->webView(), pageDelegate, [](const jsonette::Json&) {});
  bridge_->registerHandler("openHarnvikChooser", [this](const jsonette::Json&) { openHarnvikChooser(); });
  // Accepted and dropped: a print call from the page has no effect here.
  bridge_->registerHandler("print", [](const jsonette::Json&) {});
  bridge_->registerHandler("frozenDraft", [this](const jsonette::Json& data) { frozenDraftPushed(data); });
  bridge_->registerHandler("retryFullBody", [this](const jsonette::Json&) { retryFullBody(); });

  composeControls_ = std::make_shared<ComposeViewControls>(kui::Rect(), true);
  composeControls_->setDelegate(this);
  composeControls_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void ComposeView::insertSubviews() {
  KestrunView::addSubviews(*this, {headerView_, composeWebView_, composeControls_, topSeparator_});
  KestrunView::addSubviews(*headerView_, {toField_, ccField_, bccField_, fromField_, detailDisclosureButton_});
  if (needsSubjectField()) KestrunView::addSubviews(*this, {realTopSeparator_, subjectField_});
}

// False only for a reply or reply-all; having no draft counts as needing the field. insertSubviews
// and installConstraints both ask this and must get the same answer, or constraints would name a
// subject field that is not in the view. The field itself is created either way, so other code can
// use it without a null check.
bool ComposeView::needsSubjectField() const {
  if (!draft_) return true;
  return draft_->type() != email_send_type::kReply && draft_->type() != email_send_type::kReplyAll;
}

void ComposeView::populateSubviewsWithDraft() {
  if (!draft_) return;
  std::optional<std::string> address = draft_->from().address();
  // A sender without an address gives an empty ID, which is then looked up like any other.
  std::string accountID = address ? LibKestrun::accountIDForEmailAddress(*address) : std::string();
  // A new message may be sent from any of the unique accounts; other drafts are kept to the family
  // of the account they came from.
  if (draft_->type() == email_send_type::kNew) {
    fromField_->setAccounts(LibKestrun::allUniqueEmailAccounts(), accountID);
  } else if (std::optional<EmailAccount> account = LibKestrun::emailAccountWithID(accountID)) {
    // With S a sub-account of P, a draft from S lists P's accounts and preselects S.
    std::string primaryID = account->isPrimary() ? account->accountID() : account->parentAccountID();
    fromField_->setAccounts(LibKestrun::allEmailAccountsForPrimaryAccountID(primaryID), accountID);
  } else {
    // The sender's account is unknown here, so the list is empty and nothing is preselected.
    fromField_->setAccounts({}, std::nullopt);
  }
  if (std::optional<std::string> subject = draft_->subject()) subjectField_->setStringValue(*subject);
  toField_->addEmailNames(draft_->to());
  ccField_->addEmailNames(draft_->cc());
  bccField_->addEmailNames(draft_->bcc());
}

// Resolves the selection to its primary account: with sub-account S of P selected this gives P,
// while baseFromAccountID gives S. Both give an empty string when nothing is selected.
std::string ComposeView::baseAccountID() const {
  std::optional<EmailAccount> account = fromField_->selectedAccount();
  if (!account) return "";
  return account->isPrimary() ? account->accountID() : account->parentAccountID();
}

std::string ComposeView::baseFromAccountID() const {
  std::optional<EmailAccount> account = fromField_->selectedAccount();
  return account ? account->accountID() : std::string();
}

// Layout.

void ComposeView::installConstraints() {
  composeControls_->installConstraints();
  for (KTComposeFieldView* field : {static_cast<KTComposeFieldView*>(toField_.get()),
                                    static_cast<KTComposeFieldView*>(ccField_.get()),
                                    static_cast<KTComposeFieldView*>(bccField_.get()),
                                    static_cast<KTComposeFieldView*>(fromField_.get())}) {
    field->installConstraints();
  }
  const bool withSubject = needsSubjectField();
  // Every name in the format strings below must have an entry here, so the two subject views are
  // added under the same condition as the formats that use them.
  KestrunView::Views views{{"_headerView", headerView_.get()},   {"_topSeparator", topSeparator_.get()},
                           {"_composeWebView", composeWebView_.get()}, {"_composeControls", composeControls_.get()}};
  if (withSubject) {
    views.emplace("_realTopSeparator", realTopSeparator_.get());
    views.emplace("_subjectField", subjectField_.get());
  }
  // Otherwise the autoresizing masks, such as the one set on the web view, would turn into
  // constraints of their own and conflict with these.
  for (const auto& [name, view] : views) view->setTranslatesAutoresizingMaskIntoConstraints(false);
  const KestrunView::Metrics metrics{{"separatorMargin", separatorHorizontalMargin()},
                                     {"contentMargin", contentHorizontalMargin()},
                                     {"webViewMargin", contentHorizontalMargin() + 2},
                                     {"topMargin", topMargin()}};
  // One chain from top to bottom. With a subject it runs header, 1-point line, 12, subject, 12,
  // 1-point line, 10, page, controls; without one the header meets the lower separator directly.
  std::string vertical = "V:|-(topMargin)-[_headerView]";
  if (withSubject) vertical += "[_realTopSeparator(==1)]-(12)-[_subjectField]-(12)-";
  // The bottom gap has priority 999, just below required, so it gives way when the view is too
  // short instead of making the layout unsatisfiable.
  vertical += "[_topSeparator(==1)]-(10)-[_composeWebView][_composeControls]-(0@999)-|";
  std::vector<std::string> formats = {vertical,
                                      "|-(contentMargin)-[_headerView]-(separatorMargin)-|",
                                      "|-(separatorMargin)-[_topSeparator]-(separatorMargin)-|",
                                      "|-(webViewMargin)-[_composeWebView]-(webViewMargin)-|",
                                      "|-(separatorMargin)-[_composeControls]-(separatorMargin)-|"};
  if (withSubject) {
    formats.emplace_back("|-(separatorMargin)-[_realTopSeparator]-(separatorMargin)-|");
    formats.emplace_back("|-(contentMargin)-[_subjectField]-(contentMargin)-|");
  }
  for (const std::string& format : formats) KestrunView::addVisualConstraintMetricsViews(*this, format, metrics, views);

  // Inside the header: the disclosure button at the top right, the rows stacked To, Cc, Bcc, From.
  using kui::Constraint;
  using kui::LayoutAttribute;
  using kui::LayoutRelation;
  kui::View* header = headerView_.get();
  kui::View* button = detailDisclosureButton_.get();
  // The To row stops at the button, while the rows below it run to the header's edge. The header's
  // bottom follows the From row at less than required priority, so that the snap constraint can
  // override it while collapsed; removing that one brings the full height back.
  std::vector<kui::ConstraintRef> inside = {
      Constraint::size(button, LayoutAttribute::kWidth, LayoutRelation::kEqual, kDisclosureSize),
      Constraint::size(button, LayoutAttribute::kHeight, LayoutRelation::kEqual, kDisclosureSize),
      Constraint::make(button, LayoutAttribute::kTop, LayoutRelation::kEqual, header, LayoutAttribute::kTop, 1,
                       kDisclosureTop),
      Constraint::make(button, LayoutAttribute::kTrailing, LayoutRelation::kEqual, header,
                       LayoutAttribute::kTrailing),
      Constraint::make(toField_.get(), LayoutAttribute::kTop, LayoutRelation::kEqual, header, LayoutAttribute::kTop),
      Constraint::make(toField_.get(), LayoutAttribute::kTrailing, LayoutRelation::kEqual, button,
                       LayoutAttribute::kLeading),
      Constraint::make(header, LayoutAttribute::kBottom, LayoutRelation::kEqual, fromField_.get(),
                       LayoutAttribute::kBottom, 1, 0, kui::kLayoutPriorityDefaultHigh),
  };
  const std::vector<kui::View*> rows = {toField_.get(), ccField_.get(), bccField_.get(), fromField_.get()};
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i]->setTranslatesAutoresizingMaskIntoConstraints(false);
    inside.push_back(Constraint::make(rows[i], LayoutAttribute::kLeading, LayoutRelation::kEqual, header,
                                      LayoutAttribute::kLeading));
    // The To row already has its top and trailing edge from above. Each later row gets its
    // trailing edge here and is hung below its predecessor: i = 1 joins To's bottom to Cc's top.
    if (i > 0) {
      inside.push_back(Constraint::make(rows[i], LayoutAttribute::kTrailing, LayoutRelation::kEqual, header,
                                        LayoutAttribute::kTrailing));
      inside.push_back(Constraint::make(rows[i - 1], LayoutAttribute::kBottom, LayoutRelation::kEqual, rows[i],
                                        LayoutAttribute::kTop));
    }
  }
  headerView_->addConstraints(inside);
  // The header's bottom 6 below the To row's, written as the header's height against the row's
  // (their tops are one): the layout takes a container's own height constraints for its size.
  toFieldSnapBottom_ = Constraint::make(header, LayoutAttribute::kHeight, LayoutRelation::kEqual, toField_.get(),
                                        LayoutAttribute::kHeight, 1, kSnapBottom);
}

// The header.

bool ComposeView::needToCollapseToField() const { return !ccField_->emails().empty() || !bccField_->emails().empty(); }

// Collapsing hides the Cc and Bcc rows, so when either holds addresses the To row switches to its
// collapsed form, which has them among its sources. Otherwise the plain To field stays.
void ComposeView::collapseToFieldIfNeeded() {
  if (needToCollapseToField()) {
    toField_->collapse();
  } else {
    toField_->uncollapse();
  }
}

void ComposeView::collapseWithAnimation(bool animated) {
  collapseToFieldIfNeeded();
  // Remembered for the completion. If this collapse is number 5 and an expansion follows, the
  // counter stands at 6 when the completion runs, and it leaves the rows visible.
  const uint64_t change = ++headerChanges_;
  // The completion can run after the view is gone, so it holds this weak handle instead of `this`.
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  // The first function captures locals by reference and so has to run before this call returns;
  // the completion may come later and holds only copies.
  kui::runAnimationGroup(
      [&](kui::Transaction& transaction) {
        transaction.setDisableActions(!animated);
        // installConstraints makes this constraint without adding it. A null holder means it is
        // not in place, so a second collapse does not add it twice.
        if (toFieldSnapBottom_->holder() == nullptr) headerView_->addConstraint(toFieldSnapBottom_);
        setNeedsLayout();  // the header's height is this view's to lay out
        // The rows only fade here; hiding them now would cut the fade short, so that waits for the
        // completion.
        for (kui::View* row : {static_cast<kui::View*>(ccField_.get()), static_cast<kui::View*>(bccField_.get()),
                               static_cast<kui::View*>(fromField_.get())}) {
          row->setAlpha(0);
        }
        detailDisclosureButton_->layer().setRotation(0);
        detailDisclosureButton_->setAction(kExpandAction);
        isExpanded_ = false;
        // Laying out inside the group makes the header's new height part of the animation;
        // otherwise it would jump at the next layout pass.
        if (animated) layoutSubtreeIfNeeded();
      },
      [lifetime, change] {
        std::shared_ptr<ComposeView*> view = lifetime.lock();
        if (!view || (*view)->headerChanges_ != change) return;
        ComposeView& self = **view;
        for (kui::View* row : {static_cast<kui::View*>(self.ccField_.get()), static_cast<kui::View*>(self.bccField_.get()),
                               static_cast<kui::View*>(self.fromField_.get())}) {
          row->setHidden(true);
        }
        // Comes after the hiding, so the tab order is worked out from the rows' final state.
        self.updateTabOrder();
      });
}

void ComposeView::uncollapseWithAnimation(bool animated) {
  // Overtakes a collapse still under way, whose completion would otherwise hide the rows shown
  // below.
  ++headerChanges_;
  if (toField_->collapsed()) {
    toField_->uncollapse();
    // Settles the To row's new size before the group opens, so the animation starts from it.
    if (animated) layoutSubtreeIfNeeded();
  }
  for (kui::View* row : {static_cast<kui::View*>(ccField_.get()), static_cast<kui::View*>(bccField_.get()),
                         static_cast<kui::View*>(fromField_.get())}) {
    // Unhidden before the group, since a fade-in on a hidden row would not be seen.
    row->setHidden(false);
  }
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  kui::runAnimationGroup(
      [&](kui::Transaction& transaction) {
        transaction.setDisableActions(!animated);
        // With the snap gone, the header's height follows the From row again.
        if (toFieldSnapBottom_->holder() != nullptr) headerView_->removeConstraint(toFieldSnapBottom_);
        setNeedsLayout();
        for (kui::View* row : {static_cast<kui::View*>(ccField_.get()), static_cast<kui::View*>(bccField_.get()),
                               static_cast<kui::View*>(fromField_.get())}) {
          row->setAlpha(1);
        }
        // The angle is given in degrees and the layer takes radians: 90 becomes about 1.571.
        // Collapsing sets it back to 0.
        detailDisclosureButton_->layer().setRotation(discloseButtonRotationAfterClicked() * std::numbers::pi / 180);
        detailDisclosureButton_->setAction(kCollapseAction);
        isExpanded_ = true;
        if (animated) layoutSubtreeIfNeeded();
      },
      [lifetime] {
        // Needs no check of the change number: the order is computed from the state at that
        // moment, even if a collapse has begun since.
        if (std::shared_ptr<ComposeView*> view = lifetime.lock()) (*view)->updateTabOrder();
      });
}

void ComposeView::expandInputFields(kui::Responder* /*sender*/) { uncollapseWithAnimation(true); }

void ComposeView::collapseInputFields(kui::Responder* /*sender*/) { collapseWithAnimation(true); }

// The update does nothing while there is no window, as when build collapses the header before the
// view is placed, so it is made up for here.
void ComposeView::viewDidMoveToWindow() { updateTabOrder(); }

void ComposeView::updateTabOrder() {
  // The view's own fields: placed in another window (an inline reply), the view is a single stop of
  // that window's loop.
  if (window() != nullptr) kui::recalculateKeyViewLoop(static_cast<kui::View&>(*this));
}

void ComposeView::KTContactFieldShowExtraField(KTContactField& field) {
  // The Cc and Bcc fields report to this delegate too, but only To controls the header. Testing
  // isExpanded_ keeps a repeated report from starting the animation again.
  if (&field == toField_.get() && !isExpanded_) uncollapseWithAnimation(true);
}

void ComposeView::KTContactFieldHideExtraField(KTContactField& field) {
  if (&field == toField_.get() && isExpanded_) collapseWithAnimation(true);
}

void ComposeView::collapsedFieldClicked(CollapsedToField& /*field*/) {
  // Opened first, so a following expansion finds To uncollapsed and skips that step. If the header
  // stays closed, only the To row changes form.
  toField_->uncollapse();
  if (!isExpanded_ && shouldUncollapseHeaderWhenToUncollapsed()) uncollapseWithAnimation(false);
}

}  // namespace kestrun
