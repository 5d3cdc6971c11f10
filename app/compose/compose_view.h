// ComposeView: the editor of one outgoing message (new message, reply, reply all or forward), built
// from its Draft: the header with the To, Cc, Bcc and From rows and the disclosure button, the
// To field's summary line, the subject field (not for a reply), the editor (ComposeEmailWebView)
// with the compose page and its script bridge, and the send, attach and discard controls.
//
// Building (the constructor): the subviews (createSubviews), the fields from the draft
// (populateSubviewsWithDraft), the draft's body into the page ("unfreezeDraft", only for a draft
// with content), for a reply or forward whose draft is no full body yet the base e-mail's quoted or
// forwarded content (downloaded first when the store lacks its full body), for a new message its
// signature; then the views go in (insertSubviews), the view hears its recipient fields, lays out
// (installConstraints) and starts with its header collapsed. A view made without a draft is built
// the same way and makes no page calls.
//
// The header. Collapsed, only the To row shows (folded into the summary line when Cc or Bcc hold an
// address), the header's bottom snaps to the To row's bottom + 6, Cc, Bcc and From are hidden at
// alpha 0 and the disclosure button expands; expanded, the snap constraint is out, the rows show
// at alpha 1, the button is turned by -90 degrees and collapses. Both changes run in one animation
// group (animated or at once) and recalculate the window's key-view loop when it completes.
//
// The page. Calls are messages {"functionName", "params"} through the bridge
// (callJSFunctionWithName), held by it until the page has loaded. The page pushes its frozen draft
// {"message", "isFullBody"} through the handler "frozenDraft" after every change of its body; the
// view keeps the last one (freezeDraft) and counts it as the editor's change notice. The page's
// "retryFullBody" downloads the base e-mail's full body again after a failure. The editor's main
// frame never leaves the compose page: every navigation but the page's own load is ignored. What
// the page may load: http(s) and data URLs, and files the attachment validator accepts for the
// compose page with the view's attachment paths.
//
// Ownership: made with std::make_shared. The view owns its subviews, the bridge and the draft; it
// is the delegate of its fields, controls, editor and bridge, and clears those links before it
// goes. A download in flight holds the view weakly. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/record_values.h"
#include "app/bridge/shared_values.h"
#include "app/compose/compose_email_web_view.h"
#include "app/compose/compose_view_controls.h"
#include "app/compose/compose_view_subject_field.h"
#include "app/compose/fields/collapsed_to_field.h"
#include "app/compose/fields/kt_collapsible_field.h"
#include "app/compose/fields/kt_contact_field.h"
#include "app/compose/fields/kt_email_account_dropdown.h"
#include "app/compose/web_view_bridge.h"
#include "app/controls/kt_button.h"
#include "app/controls/simple_views.h"
#include "ui/kit/view.h"

namespace kestrun {

class Email;

// The draft types (`EmailSendType`) the view tells apart.
namespace email_send_type {
constexpr int32_t kReply = 1;
constexpr int32_t kForward = 2;
constexpr int32_t kNew = 3;
constexpr int32_t kReplyAll = 4;
}  // namespace email_send_type

// The body the page last reported.
struct FrozenDraft {
  std::string message;
  bool isFullBody = false;
};

class ComposeView : public kui::View,
                    private ComposeViewControlsDelegate,
                    private ComposeEmailWebViewDelegate,
                    private KTContactFieldDelegate,
                    private CollapsedToFieldDelegate,
                    private kui::WebViewDelegate {
 public:
  static constexpr const char* kPageName = "ComposeHTMLView";
  static constexpr double kDisclosureSize = 16;
  static constexpr double kDisclosureTop = 4;
  static constexpr double kSnapBottom = 6;

  // A view without a draft.
  ComposeView();
  explicit ComposeView(Draft draft);
  ~ComposeView() override;

  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return true; }

  // Sends the message being written.
  void sendForCurrentlyFocusedComposeView(kui::Responder* sender);
  const std::vector<std::string>& calls() const { return calls_; }

  // Layout constants.
  virtual double topMargin() const { return 12; }
  virtual double contentHorizontalMargin() const { return 32; }
  virtual double separatorHorizontalMargin() const { return 16; }
  virtual double discloseButtonRotationAfterClicked() const { return -90; }
  // Whether Cc or Bcc holds an address.
  virtual bool needToCollapseToField() const;
  virtual bool shouldUncollapseHeaderWhenToUncollapsed() const { return needToCollapseToField(); }
  // No subject field for a reply or reply all.
  bool needsSubjectField() const;

  // The header.
  void collapseToFieldIfNeeded();
  void collapseWithAnimation(bool animated);
  void uncollapseWithAnimation(bool animated);
  void expandInputFields(kui::Responder* sender);
  void collapseInputFields(kui::Responder* sender);
  void updateTabOrder();
  bool isExpanded() const { return isExpanded_; }

  // The page.
  // Sends {"functionName": name, "params": params}; no params leaves the key out.
  void callJSFunctionWithName(const std::string& name, const std::optional<jsonette::Json::object>& params);
  // "appendSignature" with the signature for baseAccountID, its line breaks as HTML breaks.
  void populateSignature();
  // The base e-mail's quoted or forwarded content, its full body downloaded first when the store
  // lacks it; a failed download logs "Cannot download full body in Compose" and sends
  // "showErrorWithRetry".
  void downloadFullbodyEmailIfExists(const Email& email);
  void populateComposeViewWithForwardedContent(const Email& email, const std::optional<std::string>& updatedFullBody);
  // "unfreezeDraft" for a draft with content.
  void populateComposeViewWithDraft();
  // The editor's engine view becomes the window's first responder, then "focus".
  void focusComposer();
  // "replaceSignature" with the stored signature for baseFromAccountID (the title's part comes with
  // the compose window).
  void updateTitleBarButton();
  // The body the page last pushed; before its first push, the draft's content ("" for a draft
  // without content).
  const FrozenDraft& freezeDraft() const { return frozenDraft_; }

  // The sender account's ids: its primary's (baseAccountID) and its own (baseFromAccountID); "" with
  // no account selected.
  std::string baseAccountID() const;
  std::string baseFromAccountID() const;

  // The attachments of this view's message, as absolute file URLs; what the page may load besides
  // the web, data and the application's folders.
  const std::vector<std::string>& attachmentPaths() const { return attachmentPaths_; }

  const std::optional<Draft>& draft() const { return draft_; }
  const std::shared_ptr<FlippedView>& headerView() const { return headerView_; }
  const std::shared_ptr<KTCollapsibleField>& toField() const { return toField_; }
  const std::shared_ptr<KTContactField>& ccField() const { return ccField_; }
  const std::shared_ptr<KTContactField>& bccField() const { return bccField_; }
  const std::shared_ptr<KTEmailAccountDropdown>& fromField() const { return fromField_; }
  const std::shared_ptr<ComposeViewSubjectField>& subjectField() const { return subjectField_; }
  const std::shared_ptr<CollapsedToField>& collapsedToField() const { return collapsedToField_; }
  const std::shared_ptr<KTButton>& detailDisclosureButton() const { return detailDisclosureButton_; }
  const std::shared_ptr<KTSeparatorView>& topSeparator() const { return topSeparator_; }
  const std::shared_ptr<KTSeparatorView>& realTopSeparator() const { return realTopSeparator_; }
  const std::shared_ptr<ComposeEmailWebView>& composeWebView() const { return composeWebView_; }
  const std::shared_ptr<ComposeViewControls>& composeControls() const { return composeControls_; }
  const kui::ConstraintRef& toFieldSnapBottom() const { return toFieldSnapBottom_; }
  WebViewBridge& bridge() const { return *bridge_; }

  // CollapsedToFieldDelegate.
  void collapsedFieldClicked(CollapsedToField& field) override;

 private:
  void build();
  void createSubviews();
  void insertSubviews();
  void installConstraints();
  void populateSubviewsWithDraft();
  void loadComposePage();
  void applyResourceFilter();
  std::string signatureForAccount(const std::string& accountID) const;
  void openHarnvikChooser() {}
  void retryFullBody();
  // The delegates' hooks.
  void KTContactFieldShowExtraField(KTContactField& field) override;
  void KTContactFieldHideExtraField(KTContactField& field) override;
  void dismissComposeViewHandler() override {}
  void sendEmailHandler() override {}
  void fileChooserHandler() override {}
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  bool performDrop(kui::WebView& view, const kui::DraggingInfo& info) override;

  std::optional<Draft> draft_;
  std::optional<std::string> baseEmailID_;
  int32_t emailConversationLength_ = 0;
  std::vector<std::string> attachmentPaths_;
  bool isExpanded_ = false;
  FrozenDraft frozenDraft_;
  // The base URL of the page's own load, while that load has not started.
  std::optional<std::string> ownLoad_;
  // Held weakly by the blocks of a download, which may outlive the view.
  std::shared_ptr<ComposeView*> lifetime_ = std::make_shared<ComposeView*>(this);

  std::shared_ptr<FlippedView> headerView_;
  std::shared_ptr<KTCollapsibleField> toField_;
  std::shared_ptr<KTContactField> ccField_;
  std::shared_ptr<KTContactField> bccField_;
  std::shared_ptr<KTEmailAccountDropdown> fromField_;
  std::shared_ptr<ComposeViewSubjectField> subjectField_;
  std::shared_ptr<CollapsedToField> collapsedToField_;
  std::shared_ptr<KTButton> detailDisclosureButton_;
  std::shared_ptr<KTSeparatorView> topSeparator_;
  std::shared_ptr<KTSeparatorView> realTopSeparator_;
  std::shared_ptr<ComposeEmailWebView> composeWebView_;
  std::unique_ptr<WebViewBridge> bridge_;
  std::shared_ptr<ComposeViewControls> composeControls_;
  kui::ConstraintRef toFieldSnapBottom_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
