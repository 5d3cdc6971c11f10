/*
 * Plays a web view without an engine: what the application asks is stored in lists and maps, and
 * the test's calls later turn it into delegate calls or run the stored callbacks. A load passes
 * through startLoad() and stays open until it is finished, failed or stopped or the process ends;
 * evaluations, prints and downloads wait for their answer in a similar way. Loads, evaluations and
 * prints update their state before outside code is called, so that code can already start the next
 * one. The delegate may be absent; the state then changes and nobody is told.
 */
#include "ui/kit/headless/recording_web_view.h"

#include <algorithm>
#include <iterator>

namespace kui {

std::shared_ptr<RecordingWebView> RecordingWebView::create(const Configuration& configuration) {
  // The constructor is protected, which std::make_shared cannot reach. Shared ownership is needed
  // because startDownload() takes a weak pointer to the view.
  return std::shared_ptr<RecordingWebView>(new RecordingWebView(configuration));
}

void RecordingWebView::startLoad() {
  // Set before the delegate is told, so isLoading() is already true inside its call.
  loading_ = true;
  if (delegate() != nullptr) delegate()->didStartProvisionalLoad(*this, true);
}

void RecordingWebView::loadHTML(const std::string& html, const std::string& baseURL) {
  loads_.push_back({html, baseURL, ""});
  startLoad();
}

void RecordingWebView::loadURL(const std::string& url) {
  loads_.push_back({"", "", url});
  startLoad();
}

void RecordingWebView::finishLoad(bool mainFrame) {
  // The end of a subframe's load leaves the loading flag and the user scripts alone; the delegate
  // hears of both kinds.
  if (mainFrame) {
    loading_ = false;
    // The page runs its user scripts: those at the start, then those at the end.
    for (UserScriptInjectionTime time :
         {UserScriptInjectionTime::kAtDocumentStart, UserScriptInjectionTime::kAtDocumentEnd}) {
      // Within one injection time the scripts keep the order they were added: A at the end, B and
      // C at the start run as B, C, A. The record grows with each finished load and is not reset
      // between pages.
      for (const UserScript& script : userScripts_) {
        if (script.injectionTime == time) scriptsRun_.push_back(script);
      }
    }
  }
  if (delegate() != nullptr) delegate()->didFinishLoad(*this, mainFrame);
}

void RecordingWebView::failLoad(const Error& error) {
  loading_ = false;
  if (delegate() != nullptr) delegate()->didFailLoad(*this, error);
}

void RecordingWebView::terminateWebProcess() {
  loading_ = false;
  if (delegate() != nullptr) delegate()->webProcessDidTerminate(*this);
}

void RecordingWebView::evaluate(const std::string& script, const std::string& world,
                                std::function<void(const WebResult&)> callback) {
  // Both lists grow together, so one index names an evaluation and its callback. Entries are not
  // removed when answered, which keeps earlier indexes valid.
  evaluations_.push_back({script, world, false});
  callbacks_.push_back(std::move(callback));
}

bool RecordingWebView::answerEvaluation(size_t index, const WebResult& result) {
  if (index >= evaluations_.size() || evaluations_[index].answered) return false;
  evaluations_[index].answered = true;
  // The callback is moved out before it runs, because it may call evaluate() and make the list
  // reallocate under it. The answered flag is set by then, so answering the same index from inside
  // returns false.
  std::function<void(const WebResult&)> callback = std::move(callbacks_[index]);
  callbacks_[index] = nullptr;
  if (callback) callback(result);
  return true;
}

void RecordingWebView::addMessageHandler(const std::string& name, const std::string& world,
                                         std::function<void(const jsonette::Json&)> handler) {
  // Name and world together are the key: the same name in two worlds is two handlers, and adding
  // the same pair again replaces the first.
  handlers_[{name, world}] = std::move(handler);
}

void RecordingWebView::removeMessageHandler(const std::string& name, const std::string& world) {
  handlers_.erase({name, world});
}

bool RecordingWebView::postMessage(const std::string& name, const std::string& world,
                                   const jsonette::Json& body) {
  auto found = handlers_.find({name, world});
  if (found == handlers_.end()) return false;
  // A copy: the handler may remove itself.
  std::function<void(const jsonette::Json&)> handler = found->second;
  handler(body);
  return true;
}

NavigationPolicy RecordingWebView::navigate(const NavigationAction& action) {
  NavigationPolicy policy = delegate() != nullptr ? delegate()->decidePolicyForNavigationAction(*this, action)
                                                  : NavigationPolicy::kAllow;
  // An allowed main-frame navigation becomes an ordinary load, listed in loads() and announced to
  // the delegate. An allowed subframe navigation returns kAllow but records no load.
  if (policy == NavigationPolicy::kAllow && action.isMainFrame) loadURL(action.url);
  return policy;
}

void RecordingWebView::registerSchemeHandler(const std::string& scheme,
                                             std::function<SchemeResponse(const std::string&)> handler) {
  schemes_[scheme] = std::move(handler);
}

std::optional<SchemeResponse> RecordingWebView::requestScheme(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // The scheme is what stands before the first colon, matched exactly: "app:page" looks up "app".
  // The handler still gets the whole URL.
  auto found = schemes_.find(url.substr(0, colon));
  if (found == schemes_.end()) return std::nullopt;
  return found->second(url);
}

std::vector<ContextMenuItem> RecordingWebView::contextMenu(const std::vector<ContextMenuItem>& defaults) {
  return delegate() != nullptr ? delegate()->contextMenuItems(*this, defaults) : defaults;
}

namespace {

constexpr const char* kEditingCommands[] = {"copy", "cut", "paste", "selectAll", "undo", "redo"};

bool isEditingCommand(const std::string& action) {
  return std::find(std::begin(kEditingCommands), std::end(kEditingCommands), action) != std::end(kEditingCommands);
}

}  // namespace

bool RecordingWebView::respondsTo(const std::string& action) const {
  return isEditingCommand(action) || WebView::respondsTo(action);
}

bool RecordingWebView::perform(const std::string& action, Responder* sender) {
  if (!isEditingCommand(action)) return WebView::perform(action, sender);
  // A delegate that returns true has dealt with the command, so it is not listed as performed by
  // the view. The result is true either way, since the command was handled by one of the two.
  if (delegate() == nullptr || !delegate()->doCommandBySelector(*this, action)) editingCommands_.push_back(action);
  return true;
}

void RecordingWebView::setContentHeight(double height) {
  // An unchanged height stops here, so a delegate that sets the same height again from its call
  // does not start an endless round.
  if (height == contentHeight_) return;
  contentHeight_ = height;
  if (delegate() != nullptr) delegate()->contentHeightDidChange(*this, height);
}

void RecordingWebView::print(std::function<void()> finished) {
  ++prints_;
  // An empty callback is queued as well, so the print still counts as in progress until
  // finishPrint() ends it.
  printing_.push_back(std::move(finished));
}

bool RecordingWebView::finishPrint() {
  if (printing_.empty()) return false;
  // Taken off the queue before it runs, so it may call print() or finishPrint() without meeting
  // its own entry again.
  std::function<void()> finished = std::move(printing_.front());
  printing_.erase(printing_.begin());
  if (finished) finished();
  return true;
}

void RecordingWebView::receiveResponse(const WebResponse& response) {
  if (delegate() != nullptr) delegate()->didReceiveResponse(*this, response);
}

void RecordingWebView::startDownload(const std::string& url) {
  WebDownload download;
  // The number is used up even when the download is cancelled: if the first is cancelled, the next
  // one gets 2.
  download.id = nextDownload_++;
  download.url = url;
  // "files/b.zip" gives "b.zip". Without a slash the search returns npos, and npos + 1 wraps to 0,
  // which keeps the whole string; a URL ending in a slash gives an empty name.
  download.suggestedFilename = url.substr(url.find_last_of('/') + 1);
  if (downloadDelegate() == nullptr) return;  // nobody to say where: cancelled
  // The destination may be answered after the view is gone; a weak pointer neither keeps the view
  // alive nor leaves the answer with a dead one.
  std::weak_ptr<View> weak = weak_from_this();
  downloadDelegate()->decideDestination(
      *this, download, [weak, download](std::optional<std::string> destination) mutable {
        std::shared_ptr<View> view = weak.lock();
        if (!view || !destination) return;  // gone, or cancelled
        download.destination = *destination;
        // The cast holds because the weak pointer was taken from this very object. Until this
        // point the download is not listed, so progress, finish and fail calls for its id do
        // nothing.
        static_cast<RecordingWebView&>(*view).downloads_.push_back(std::move(download));
      });
}

WebDownload* RecordingWebView::download(uint64_t id) {
  // The pointer returned leads into the list and is good only until the list next grows.
  auto found =
      std::find_if(downloads_.begin(), downloads_.end(), [id](const WebDownload& d) { return d.id == id; });
  return found == downloads_.end() ? nullptr : &*found;
}

void RecordingWebView::progressDownload(uint64_t id, int64_t received, int64_t expected) {
  WebDownload* d = download(id);
  if (d == nullptr) return;
  d->received = received;
  d->expected = expected;
  if (downloadDelegate() != nullptr) downloadDelegate()->didReceiveData(*this, *d);
}

void RecordingWebView::finishDownload(uint64_t id) {
  WebDownload* d = download(id);
  // The entry stays in downloads() after the end, as it does after a failure.
  if (d != nullptr && downloadDelegate() != nullptr) downloadDelegate()->didFinish(*this, *d);
}

void RecordingWebView::failDownload(uint64_t id, const Error& error) {
  WebDownload* d = download(id);
  if (d != nullptr && downloadDelegate() != nullptr) downloadDelegate()->didFail(*this, *d, error);
}

}  // namespace kui
