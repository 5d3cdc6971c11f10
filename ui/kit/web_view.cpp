#include "ui/kit/web_view.h"

#include <algorithm>
#include <utility>

#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace {

// The recording factory keeps the views it made (weakly), so that tests can reach them.
std::vector<std::weak_ptr<RecordingWebView>>& made() {
  static auto* const views = new std::vector<std::weak_ptr<RecordingWebView>>;  // main thread
  return *views;
}

std::shared_ptr<WebView> makeRecording(const WebView::Configuration& configuration) {
  std::shared_ptr<RecordingWebView> view = RecordingWebView::create(configuration);
  std::erase_if(made(), [](const std::weak_ptr<RecordingWebView>& w) { return w.expired(); });
  made().push_back(view);
  return view;
}

ProcessSlot<WebView::Factory>& factory() {
  static auto* const slot =
      new ProcessSlot<WebView::Factory>(std::make_shared<WebView::Factory>(makeRecording));
  return *slot;
}

}  // namespace

bool SubresourceRules::allows(const std::string& url) const {
  auto startsWith = [&url](const std::string& prefix) { return !prefix.empty() && url.starts_with(prefix); };
  return std::any_of(allowedSchemePrefixes.begin(), allowedSchemePrefixes.end(), startsWith) ||
         std::any_of(allowedURLPrefixes.begin(), allowedURLPrefixes.end(), startsWith);
}

std::shared_ptr<WebView> WebView::make(const Configuration& configuration) {
  return (*factory().get())(configuration);
}

std::shared_ptr<WebView> WebView::make() { return make(Configuration()); }

void WebView::setFactory(Factory factory) {
  ::kui::factory().set(std::make_shared<Factory>(factory ? std::move(factory) : Factory(makeRecording)));
}

std::vector<std::shared_ptr<RecordingWebView>> madeWebViews() {
  std::vector<std::shared_ptr<RecordingWebView>> views;
  for (const std::weak_ptr<RecordingWebView>& w : made()) {
    if (std::shared_ptr<RecordingWebView> view = w.lock()) views.push_back(std::move(view));
  }
  return views;
}

}  // namespace kui
