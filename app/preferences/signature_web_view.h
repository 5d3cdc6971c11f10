// SignatureWebView: the page of a signature editor. It holds the engine's web view, made with
// page scripts off (only the application's scripts of the "kestrun" world run), and fills itself
// with it.
//
// Drops from other programs never reach the page's own drop handling: a drop that carries an
// image file (by its content, not its name) is refused with the alert "Attachments in HTML
// signatures", any other drop is taken and nothing happens. Signatures cannot hold attachments,
// and an image file dropped on an editable page would become a file URL the recipients cannot
// load.
//
// Ownership: made with std::make_shared by its editor (EditSignatureCellView), which owns it and
// is the engine view's delegate. Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/drag.h"
#include "ui/kit/view.h"
#include "ui/kit/web_view.h"

namespace kestrun {

class SignatureWebView : public kui::View {
 public:
  static constexpr const char* kAttachmentsAlertTitle = "Attachments in HTML signatures";
  static constexpr const char* kAttachmentsAlertMessage =
      "Kestrun doesn't support attachments in HTML signatures yet.";

  SignatureWebView();

  // The engine's view, filling this one.
  kui::WebView& webView() const { return *webView_; }

  // False (after the alert) when the drop carries an image file, true otherwise; the page never
  // sees the drop.
  bool performDragOperation(const kui::DraggingInfo& info);

  void resizeSubviewsWithOldSize(kui::Size oldSize) override;

 private:
  std::shared_ptr<kui::WebView> webView_;
};

}  // namespace kestrun
