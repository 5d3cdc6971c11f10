/*
 * Sets up the editable engine view behind a signature editor and keeps it at the full size of its
 * parent. Drops are judged here by their file paths alone and are not passed on.
 */
#include "app/preferences/signature_web_view.h"

#include <algorithm>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "ui/kit/alert.h"

namespace kestrun {

SignatureWebView::SignatureWebView() {
  kui::WebView::Configuration configuration;
  configuration.javaScriptEnabled = false;
  configuration.ephemeral = true;  // a picture of the signature leaves no cookie or cache behind
  webView_ = kui::WebView::make(configuration);
  webView_->setEditable(true);
  addSubview(webView_);
}

bool SignatureWebView::performDragOperation(const kui::DraggingInfo& info) {
  const std::vector<std::string>& paths = info.payload.filePaths;
  // One file with a recognised type is enough to refuse the whole drop. A drop without file paths
  // finds none and returns true.
  const bool carriesImage = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
    return !LibKestrun::typeOfFile(path).empty();
  });
  if (!carriesImage) return true;
  kui::Alert::alertWithMessageText(kAttachmentsAlertTitle, "OK", std::nullopt, std::nullopt, kAttachmentsAlertMessage)
      ->runModal([](int64_t) {});
  return false;
}

void SignatureWebView::resizeSubviewsWithOldSize(kui::Size /*oldSize*/) { webView_->setFrame(bounds()); }

}  // namespace kestrun
