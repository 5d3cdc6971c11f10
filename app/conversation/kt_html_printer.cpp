#include "app/conversation/kt_html_printer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/conversation/body_load_rules.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/process_slot.h"
#include "ui/kit/web_view.h"

namespace kestrun {
namespace {

// One document: its web view, from the load to the end of printing.
class PrintJob : private kui::WebViewDelegate {
 public:
  PrintJob(uint64_t id, const std::string& html, bool remoteContent);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  uint64_t id() const { return id_; }

 private:
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  void didStartProvisionalLoad(kui::WebView& view, bool mainFrame) override;
  void didFinishLoad(kui::WebView& view, bool mainFrame) override;
  void didFailLoad(kui::WebView& view, const kui::Error& error) override;
  // Opens the print dialog, which may turn a main loop of its own until the user closes it.
  void print();
  // Lets go of the job once the call that ended it has returned.
  void end();

  const uint64_t id_;
  std::shared_ptr<kui::WebView> view_;
  BodyOwnLoad ownLoad_;
  bool printing_ = false;
};

struct Jobs {
  std::vector<std::unique_ptr<PrintJob>> running;
  uint64_t nextID = 1;
};

// The running job `id`, or null once it has gone.
PrintJob* findJob(uint64_t id);

// Made once, on first use, and never replaced: the slot only gives the list process-wide life.
// Every use is on the main thread.
Jobs& jobs() {
  static auto* const slot = new kui::ProcessSlot<Jobs>(std::make_shared<Jobs>());
  return *slot->get();
}

PrintJob::PrintJob(uint64_t id, const std::string& html, bool remoteContent) : id_(id) {
  kui::WebView::Configuration configuration;
  configuration.javaScriptEnabled = false;
  configuration.ephemeral = true;
  view_ = kui::WebView::make(configuration);
  view_->setDelegate(this);
  // Paper does not scroll: preformatted text (a plain e-mail's body, a log quoted in an HTML one)
  // wraps at the page's width instead of running off its edge, where the print would cut it.
  view_->addUserStyleSheet({"pre { white-space: pre-wrap !important; overflow-wrap: anywhere !important; }"});
  const std::string baseURL = applyBodySubresourceRules(*view_, remoteContent);
  ownLoad_.expect(baseURL);
  view_->loadHTML(html, baseURL);
}

PrintJob* findJob(uint64_t id) {
  std::vector<std::unique_ptr<PrintJob>>& running = jobs().running;
  auto found =
      std::find_if(running.begin(), running.end(), [id](const auto& job) { return job->id() == id; });
  return found == running.end() ? nullptr : found->get();
}

PrintJob::~PrintJob() {
  view_->setDelegate(nullptr);
  view_->stopLoading();
}

kui::NavigationPolicy PrintJob::decidePolicyForNavigationAction(kui::WebView& /*view*/,
                                                                const kui::NavigationAction& action) {
  if (ownLoad_.allows(action)) return kui::NavigationPolicy::kAllow;
  logRefusedBodyURL(action.url);
  return kui::NavigationPolicy::kIgnore;
}

void PrintJob::didStartProvisionalLoad(kui::WebView& /*view*/, bool mainFrame) {
  ownLoad_.didStartProvisionalLoad(mainFrame);
}

void PrintJob::didFinishLoad(kui::WebView& /*view*/, bool mainFrame) {
  // Inner frames finish on their own; the document prints once, when the main frame is done.
  if (!mainFrame || printing_) return;
  printing_ = true;
  // The dialog may run a main loop until the user closes it; not inside the engine's report.
  kui::MainQueue::post([id = id_] {
    if (PrintJob* job = findJob(id)) job->print();
  });
}

void PrintJob::print() {
  view_->print([id = id_] {
    if (PrintJob* job = findJob(id)) job->end();
  });
}

void PrintJob::didFailLoad(kui::WebView& /*view*/, const kui::Error& error) {
  if (printing_) return;
  kui::Log::warning("Cannot load the document to print: " + error.description());
  end();
}

void PrintJob::end() {
  view_->setDelegate(nullptr);
  kui::MainQueue::post([id = id_] {
    std::erase_if(jobs().running, [id](const std::unique_ptr<PrintJob>& job) { return job->id() == id; });
  });
}

}  // namespace

void KTHTMLPrinter::printHTML(const std::string& html, bool remoteContent) {
  Jobs& all = jobs();
  all.running.push_back(std::make_unique<PrintJob>(all.nextID++, html, remoteContent));
}

size_t KTHTMLPrinter::pending() { return jobs().running.size(); }

void KTHTMLPrinter::reset() { jobs().running.clear(); }

}  // namespace kestrun
