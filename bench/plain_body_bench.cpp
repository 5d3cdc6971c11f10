// The styled text of a plain-text body: a 1 MB e-mail with 5,000 server stylings (links, bold,
// italic, underline, quoted indents, mail links) and the links found in its text, filled into a new
// body view as the expanded cell does (the stylings parsed afresh, as each e-mail value reads them
// once). The bare case gives the UI layer's AttributedText the same runs directly, appended in
// order: what building the text costs without reading the server's ranges or finding links.
// (Laying the same runs over the text one addAttributes call each takes seconds: each call costs
// the number of runs.)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/conversation/cell/kt_text_view.h"
#include "bench_support.h"
#include "core/model/ks_email.h"
#include "jsonette/json.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/utf16.h"

namespace {

using jsonette::Json;

constexpr size_t kBodyBytes = 1024 * 1024;
constexpr size_t kStylings = 5000;

struct Body {
  std::string text;
  std::string stylings;  // as the server stores them
};

// Paragraphs of prose with web addresses, "www." hosts and e-mail addresses in them, accented
// letters and an emoji now and then (so ranges cross characters of several code units), and quoted
// replies; the stylings spread evenly over the text, some of them links the text already shows.
const Body& body() {
  static const Body made = [] {
    Body b;
    for (int n = 0; b.text.size() < kBodyBytes; ++n) {
      std::string i = std::to_string(n);
      b.text += "Paragraph " + i + ": the caf\xC3\xA9 order went to orders-" + i +
                "@shop.example and the receipt is at https://shop.example/r/" + i +
                "?x=1 \xF0\x9F\x98\x80 see www.news.example/" + i + " for more.\n";
      if (n % 4 == 0) b.text += "> On Monday someone wrote about item " + i + " at length, as people do.\n";
    }
    const size_t units = kui::utf16Length(b.text);
    Json::array stylings;
    for (size_t s = 0; s < kStylings; ++s) {
      size_t index = s * (units / kStylings);
      Json::object styling{{"index", static_cast<long long>(index)}, {"length", 24}};
      switch (s % 6) {
        case 0:
          styling["type"] = 1;
          styling["data"] = "https://server.example/" + std::to_string(s);
          break;
        case 5: {
          std::string address = "a";
          address += std::to_string(s) + "@b.example";
          styling["type"] = 6;
          styling["data"] = Json::object{{"email", address}, {"subject", "Re: it"}};
          break;
        }
        case 4:
          styling["type"] = 5;
          styling["data"] = 10;
          styling["length"] = 80;
          break;
        default:
          styling["type"] = static_cast<int>(s % 6) + 1;
      }
      stylings.emplace_back(std::move(styling));
    }
    b.stylings = Json(std::move(stylings)).dump();
    return b;
  }();
  return made;
}

std::shared_ptr<KSEmail> coreEmail() {
  libkestrun::internal::Email record;
  record.set_EMAILID("E1");
  record.set_CONVERSATION(body().text);
  record.set_SERVERSTYLINGS(body().stylings);
  return std::make_shared<KSEmail>(nullptr, record);
}

std::shared_ptr<kestrun::KTTextView> filledView(const std::shared_ptr<KSEmail>& email) {
  auto view = std::make_shared<kestrun::KTTextView>(kui::Rect(0, 0, 450, 100));
  view->parseLinkStylesAndDecorateText(kestrun::Email(email), 450, false);
  return view;
}

void BM_PlainBodyOurs(benchmark::State& state) {
  const std::shared_ptr<KSEmail> email = coreEmail();
  size_t runs = 0, links = 0;
  for (auto _ : state) {
    std::shared_ptr<kestrun::KTTextView> view = filledView(email);
    runs = view->attributedString().runs().size();
    links = view->links().size();
    benchmark::DoNotOptimize(view);
  }
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["links"] = static_cast<double>(links);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().text.size()));
}

void BM_PlainBodyBare(benchmark::State& state) {
  const kui::AttributedText styled = filledView(coreEmail())->attributedString();
  std::vector<std::pair<std::string, kui::TextAttributes>> runs;
  for (const kui::TextRun& run : styled.runs()) {
    runs.emplace_back(styled.text().substr(run.range.location, run.range.length), run.attributes);
  }
  for (auto _ : state) {
    kui::AttributedText text;
    for (const auto& [part, attributes] : runs) text.append(part, attributes);
    benchmark::DoNotOptimize(text);
  }
  state.counters["runs"] = static_cast<double>(runs.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().text.size()));
}

BENCHMARK(BM_PlainBodyOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBodyBare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::main(argc, argv, {{"BM_PlainBodyOurs", "BM_PlainBodyBare"}}); }
