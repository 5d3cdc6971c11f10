// The web view's downloads: each asks the download delegate for its destination and waits for its
// answer, then reports its progress and its end or failure.
#include "ui/kit/gtk/gtk_web_view.h"

#include <memory>
#include <optional>
#include <string>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"

namespace kui::gtk {

// Follows each download from its start to its end through an entry that the view owns in
// downloads_. WebKit's signals carry a raw pointer to that entry, whose state gathers the name,
// destination and byte counts handed to the delegate. The destination comes first, perhaps long
// after it was asked for, then the data, and "finished" removes the entry whether the download
// succeeded or not.
void GtkWebView::startDownload(const std::string& url) {
  // The returned reference is not needed here: the entry made in downloadStarted retains its own.
  g_object_unref(webkit_web_view_download_uri(webView(), url.c_str()));
}

void GtkWebView::downloadStarted(WebKitDownload* download) {
  auto entry = std::make_unique<Download>();
  entry->view = this;
  entry->download = GObjectRef<WebKitDownload>::retain(download);
  entry->state.id = nextDownloadId_++;
  WebKitURIRequest* request = webkit_download_get_request(download);
  entry->state.url = request ? webkit_uri_request_get_uri(request) : "";
  // Taken before the move empties the pointer. The entry lives on the heap, so its address holds
  // for the signal handlers while downloads_ grows or shrinks.
  Download* raw = entry.get();
  downloads_.push_back(std::move(entry));
  g_signal_connect(download, "decide-destination", G_CALLBACK(&Download::decideDestination), raw);
  g_signal_connect(download, "received-data", G_CALLBACK(&Download::receivedData), raw);
  g_signal_connect(download, "failed", G_CALLBACK(&Download::failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(&Download::finished), raw);
}

gboolean GtkWebView::Download::decideDestination(WebKitDownload* download, const char* suggested,
                                                 Download* self) {
  self->state.suggestedFilename = suggested ? suggested : "";
  WebDownloadDelegate* delegate = self->view->downloadDelegate();
  if (delegate == nullptr) {
    webkit_download_cancel(download);
    // TRUE tells WebKit that the destination is handled here, so it does not choose one itself.
    return TRUE;
  }
  // The download waits for the answer, which may come from a panel later; by then the view (and
  // this entry) may be gone, so the answer finds its entry again.
  std::weak_ptr<View> weak = self->view->weak_from_this();
  // Keeps the download alive until the answer comes, even if its entry goes first. The search by
  // address in destinationDecided therefore cannot match a newer download allocated in the same
  // place.
  auto held = GObjectRef<WebKitDownload>::retain(download);
  auto decide = [&] {
    delegate->decideDestination(*self->view, self->state,
                                [weak, held](std::optional<std::string> destination) {
                                  destinationDecided(weak, held, destination);
                                });
    // Tells a normal return from a throw, for which guard gives the false passed to it.
    return true;
  };
  // A delegate that threw will not answer: the download would wait for ever.
  if (!guard("the download delegate", false, decide)) webkit_download_cancel(download);
  return TRUE;
}

void GtkWebView::Download::destinationDecided(const std::weak_ptr<View>& weak,
                                              const GObjectRef<WebKitDownload>& held,
                                              const std::optional<std::string>& destination) {
  std::shared_ptr<View> view = weak.lock();
  Download* entry = nullptr;
  if (view) {
    for (const std::unique_ptr<Download>& d : static_cast<GtkWebView&>(*view).downloads_) {
      if (d->download.get() == held.get()) entry = d.get();
    }
  }
  // No entry means the view or the download's record is gone; no destination means the delegate
  // declined. Either way the waiting download has to be ended.
  if (entry == nullptr || !destination) {
    webkit_download_cancel(held.get());
    return;
  }
  entry->state.destination = *destination;
  // Without this WebKit fails a download whose destination already exists.
  webkit_download_set_allow_overwrite(held.get(), TRUE);
  webkit_download_set_destination(held.get(), destination->c_str());
}

void GtkWebView::Download::receivedData(WebKitDownload* download, guint64 length, Download* self) {
  // The length is that of the latest chunk, not a total: chunks of 4096 and 1024 bytes make 5120
  // received.
  self->state.received += static_cast<int64_t>(length);
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    guint64 expected = webkit_uri_response_get_content_length(response);
    // WebKit gives 0 when the server sent no length, which the delegate sees as -1.
    self->state.expected = expected > 0 ? static_cast<int64_t>(expected) : -1;
  }
  if (WebDownloadDelegate* delegate = self->view->downloadDelegate()) {
    guard("the download delegate", [&] { delegate->didReceiveData(*self->view, self->state); });
  }
}

void GtkWebView::Download::failed(WebKitDownload*, GError* error, Download* self) {
  // An empty destination marks the failure for finished(), which would otherwise report didFinish
  // after didFail. A download cancelled before it got a destination is skipped there in the same
  // way.
  self->state.destination.clear();
  if (WebDownloadDelegate* delegate = self->view->downloadDelegate()) {
    guard("the download delegate", [&] { delegate->didFail(*self->view, self->state, errorOf(error)); });
  }
  // The entry goes at "finished", which follows.
}

void GtkWebView::Download::finished(WebKitDownload*, Download* self) {
  if (!self->state.destination.empty()) {
    if (WebDownloadDelegate* delegate = self->view->downloadDelegate()) {
      guard("the download delegate", [&] { delegate->didFinish(*self->view, self->state); });
    }
  }
  // The download may outlive the entry, so its handlers must let go of the pointer before the
  // entry is freed.
  g_signal_handlers_disconnect_by_data(self->download.get(), self);
  // Copied out first, because the erase destroys the entry that self points to.
  GtkWebView* view = self->view;
  std::erase_if(view->downloads_, [self](const std::unique_ptr<Download>& d) { return d.get() == self; });
}

}  // namespace kui::gtk
