// One typed character in a recipient field holding 200 tokens and a run of typed text, headless:
// the token view's whole answer to the edit (the run at the cursor found, no comma to tokenise,
// the completion looked up again, the text set in the token font, the intrinsic size of the
// wrapped text), against the UI layer's bare text view holding the same text and doing the same
// edit with its own intrinsic size. Each iteration is two edits, each followed by the intrinsic
// size: a character typed at the end of the run, then taken away with Backspace, so that the text
// is the same at every iteration's start; one edit is half an iteration (items: edits).
//
// The completion's query goes to a real core (no server, an in-memory store holding fifteen
// contacts that match the run) as it does in the program, so the dropdown stays open. Its answer
// comes back on the main queue, which the benchmark runs between iterations, outside the time:
// what the answer costs is the dropdown's reload (compose_dropdown_bench).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "jsonette/json.h"
#include "app/compose/contact/contact_token_cell.h"
#include "app/compose/contact/contact_token_text_view.h"
#include "bench_support.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/headless/headless_run_loop.h"
#include "ui/kit/text_view.h"
#include "ui/kit/window.h"

namespace {

constexpr int kTokens = 200;
constexpr int kMatches = 15;
const char kRun[] = "carl";

// A core without a server over an in-memory store of contacts that the run matches, and the
// headless main loop.
class World {
 public:
  World() {
    char pattern[] = "/tmp/kestrun-token-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    dir_ = pattern;
    loop_ = kui::HeadlessRunLoop::create();
    kui::RunLoop::setMain(loop_);
    libkestrun::Config config = kestrun_test::testCoreConfig(dir_);
    config.database_name = "token-bench";
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    jsonette::Json::array contacts;
    for (int n = 0; n < kMatches; ++n) {
      contacts.push_back(jsonette::Json::object{{"address", "carl" + std::to_string(n) + "@relay.example"},
                                                {"name", "Carl " + std::to_string(n)}});
    }
    bool added = false;
    kestrun::Api::createContactsFromList(jsonette::Json(contacts), [&added](const auto&) { added = true; });
    while (!added) loop_->drain();
  }
  kui::HeadlessRunLoop& loop() { return *loop_; }

  ~World() {
    kestrun::Api::shutDown();
    kui::RunLoop::setMain(nullptr);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
  std::shared_ptr<kui::HeadlessRunLoop> loop_;
};

// One world for the run: the core's centers are process-wide. Taken away before the program ends,
// while the rest of the process still stands.
std::unique_ptr<World>& currentWorld() {
  static auto* current = new std::unique_ptr<World>();
  return *current;
}

World& world() {
  if (!currentWorld()) currentWorld() = std::make_unique<World>();
  return *currentWorld();
}

std::string address(int n) { return "recipient" + std::to_string(n) + "@relay.example"; }

// Types one character at the end and takes it away again, as the user's keys do, asking for the
// view's size after each.
void typeAndErase(kui::Window& window, const kui::View& view) {
  window.sendEvent(kui::Event::key(kui::EventType::kKeyDown, 0, "x"));
  benchmark::DoNotOptimize(view.intrinsicContentSize());
  window.sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kDelete, "\x7f"));
  benchmark::DoNotOptimize(view.intrinsicContentSize());
}

// Runs what came back on the main queue (the completion's answers), outside the time.
void settle(benchmark::State& state) {
  state.PauseTiming();
  world().loop().drain();
  state.ResumeTiming();
}

void BM_TokenFieldEditOurs(benchmark::State& state) {
  world();
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 600, 800), kui::kWindowStyleTitled);
  auto view = std::make_shared<kestrun::ContactTokenTextView>(kui::Rect(0, 0, 550, 25));
  window->contentView()->addSubview(view);
  view->setPreferredMaxLayoutWidth(550);
  for (int n = 0; n < kTokens; ++n) view->addEmail(address(n));
  window->makeFirstResponder(view.get());
  for (char c : std::string(kRun)) window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 0, std::string(1, c)));
  while (!view->activeDropdown() || !view->activeDropdown()->isVisible()) world().loop().drain();
  if (view->emails().size() != kTokens || view->currentQueryString() != kRun || !view->activeDropdown()) {
    state.SkipWithError("the field is not as the case needs it");
    return;
  }
  for (auto _ : state) {
    typeAndErase(*window, *view);
    settle(state);
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.counters["height"] = view->intrinsicContentSize().height;
  state.counters["listed"] = view->activeDropdown() ? 1 : 0;
  view->cancelOperation();
  window->close();
}

void BM_TokenFieldEditBare(benchmark::State& state) {
  world();
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 600, 800), kui::kWindowStyleTitled);
  auto view = std::make_shared<kui::TextView>(kui::Rect(0, 0, 550, 25));
  window->contentView()->addSubview(view);
  kui::AttributedText text;
  for (int n = 0; n < kTokens; ++n) {
    text.append(kui::AttributedText::attachmentWithCell(std::make_shared<kestrun::ContactTokenCell>(address(n), address(n))));
  }
  text.append(kui::AttributedText(kRun));
  view->setAttributedString(text);
  view->setFont(kui::Font{"Helvetica Neue", 14, 5});
  window->makeFirstResponder(view.get());
  for (auto _ : state) {
    typeAndErase(*window, *view);
    settle(state);
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.counters["height"] = view->intrinsicContentSize().height;
  window->close();
}

BENCHMARK(BM_TokenFieldEditOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenFieldEditBare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::main(argc, argv, {{"BM_TokenFieldEditOurs", "BM_TokenFieldEditBare"}});
  currentWorld().reset();
  return status;
}
