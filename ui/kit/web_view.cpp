#include "ui/kit/web_view.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/internal/native_keys.h"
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

ProcessSlot<const std::string>& printDestinationSlot() {
  static auto* const slot = new ProcessSlot<const std::string>;  // none: the print dialog
  return *slot;
}

// Whether the part of a URL's path after a prefix climbs out of it: a ".." segment, also spelt
// with escaped dots, between slashes or backslashes (the parser takes both as separators).
bool climbs(std::string_view rest) {
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string segment;
  for (size_t at = 0; at <= rest.size(); ++at) {
    if (at == rest.size() || rest[at] == '/' || rest[at] == '\\') {
      if (segment == "..") return true;
      segment.clear();
    } else if (rest.compare(at, 3, "%2e") == 0 || rest.compare(at, 3, "%2E") == 0) {
      segment += '.';
      at += 2;
    } else {
      segment += rest[at];
    }
  }
  return false;
}

// A URL prefix names a folder or a file: it takes the URL itself and what lies under it, not a
// sibling whose name merely begins the same ("/msg12" is not "/msg123"), nor a path that climbs
// back out of it.
bool under(const std::string& url, const std::string& prefix) {
  if (prefix.empty() || !url.starts_with(prefix)) return false;
  std::string_view rest = std::string_view(url).substr(prefix.size());
  bool boundary = prefix.back() == '/' || rest.empty() || rest.front() == '/' || rest.front() == '?' ||
                  rest.front() == '#';
  return boundary && !climbs(rest);
}

}  // namespace

bool SubresourceRules::allows(const std::string& url) const {
  auto startsWith = [&url](const std::string& prefix) { return !prefix.empty() && url.starts_with(prefix); };
  auto isUnder = [&url](const std::string& prefix) { return under(url, prefix); };
  return std::any_of(allowedSchemePrefixes.begin(), allowedSchemePrefixes.end(), startsWith) ||
         std::any_of(allowedURLPrefixes.begin(), allowedURLPrefixes.end(), isUnder);
}

std::shared_ptr<WebView> WebView::make(const Configuration& configuration) {
  return (*factory().get())(configuration);
}

std::shared_ptr<WebView> WebView::make() { return make(Configuration()); }

NativeKeys WebView::keysTakenFirst() const {
  return editable_ ? NativeKeys::kEveryKey : NativeKeys::kPlainKeys;
}

void WebView::setFactory(Factory factory) {
  ::kui::factory().set(std::make_shared<Factory>(factory ? std::move(factory) : Factory(makeRecording)));
}

void WebView::setPrintDestination(std::optional<std::string> pdfPath) {
  printDestinationSlot().set(pdfPath ? std::make_shared<const std::string>(std::move(*pdfPath)) : nullptr);
}

std::optional<std::string> WebView::printDestination() {
  std::shared_ptr<const std::string> path = printDestinationSlot().get();
  return path ? std::optional<std::string>(*path) : std::nullopt;
}

std::vector<std::shared_ptr<RecordingWebView>> madeWebViews() {
  std::vector<std::shared_ptr<RecordingWebView>> views;
  for (const std::weak_ptr<RecordingWebView>& w : made()) {
    if (std::shared_ptr<RecordingWebView> view = w.lock()) views.push_back(std::move(view));
  }
  return views;
}

}  // namespace kui
