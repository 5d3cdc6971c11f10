// Parsing and dumping large JSON documents with our values next to jansson doing the same work:
// a 16 MiB array of small integers, a 20 MB document shaped like an account snapshot and one of
// 20 MB whose documents are made of many short strings (the costliest text per byte that a snapshot
// of ordinary-looking documents can be). Besides
// the time, each pair reports the growth of the resident set at its peak while one parse (or one
// dump) runs, measured in a process of its own so the two libraries do not share a high-water mark.
// The two documents are also read as a frame is: parsed with parse_shared, then their objects built
// and dropped one at a time, as the core applies a snapshot reply; that pairs with jansson's parse.
#include <benchmark/benchmark.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench_support.h"
#include "jsonette/json.h"

namespace {

using jsonette::Json;

constexpr size_t kIntegerArraySize = 16u * 1024 * 1024;
constexpr size_t kSnapshotSize = 20u * 1000 * 1000;

// "[0,1,2,...]" with one-digit integers, `size` bytes long.
std::string integer_array_text(size_t size) {
  std::string text = "[";
  text.reserve(size + 2);
  for (size_t i = 0; text.size() + 2 < size; ++i) {
    if (i) text += ',';
    text += static_cast<char>('0' + i % 10);
  }
  text += ']';
  return text;
}

// An account snapshot: a few header members and a list of message objects with ids, addresses,
// flags, labels and a snippet, like the server's first sync of a large mailbox.
std::string snapshot_text(size_t size) {
  static const char* const kWords[] = {"meeting", "invoice", "tomorrow", "lunch", "report", "draft",
                                       "review",  "quarter", "travel",   "notes", "budget", "team"};
  std::string text = "{\"type\":\"SNAPSHOT\",\"acct_id\":\"a1b2c3d4e5f6\",\"version\":982734,\"objects\":[";
  char buf[512];
  for (unsigned i = 0; text.size() + 600 < size; ++i) {
    if (i) text += ',';
    std::string subject, snippet;
    for (unsigned w = 0; w < 4; ++w) subject += std::string(kWords[(i + w * 7) % 12]) + (w < 3 ? " " : "");
    for (unsigned w = 0; w < 16; ++w) snippet += std::string(kWords[(i * 3 + w) % 12]) + " ";
    std::snprintf(buf, sizeof buf,
                  "{\"id\":\"%08X-4B7D-4E0A-9C3F-%012X\",\"thread_id\":\"T%010u\",\"subject\":\"%s\","
                  "\"from\":{\"name\":\"Sender %u\",\"email\":\"sender%u@example.com\"},"
                  "\"to\":[{\"name\":\"Me\",\"email\":\"me@example.org\"}],\"date\":%u,"
                  "\"flags\":{\"read\":%s,\"starred\":%s,\"archived\":false},"
                  "\"labels\":[\"inbox\",\"%s\"],\"size\":%u,\"score\":%.3f,\"snippet\":\"",
                  i * 2654435761u, i, i / 3, subject.c_str(), i % 97, i % 97, 1700000000u + i * 37,
                  i % 3 ? "true" : "false", i % 11 ? "false" : "true", kWords[i % 12], 2000 + i % 50000,
                  (i % 1000) / 7.0);
    text += buf;
    text += snippet;
    text += "\"}";
  }
  text += "]}";
  return text;
}

// The same header, then documents of many short strings: an id and a list of 48 words.
std::string short_strings_text(size_t size) {
  static const char* const kWords[] = {"to", "cc", "inbox", "re", "fwd", "a1", "b2", "spam"};
  std::string text = "{\"type\":\"SNAPSHOT\",\"acct_id\":\"a1b2c3d4e5f6\",\"version\":982734,\"objects\":[";
  for (unsigned i = 0; text.size() + 600 < size; ++i) {
    if (i) text += ',';
    text += "{\"id\":\"d" + std::to_string(i) + "\",\"words\":[";
    for (unsigned w = 0; w < 48; ++w) text += std::string(w ? "," : "") + "\"" + kWords[(i + w) % 8] + "\"";
    text += "]}";
  }
  text += "]}";
  return text;
}

const std::string& integer_array() {
  static const std::string text = integer_array_text(kIntegerArraySize);
  return text;
}
const std::string& snapshot() {
  static const std::string text = snapshot_text(kSnapshotSize);
  return text;
}

Json parse_ours(const std::string& text) {
  std::string err;
  Json value = Json::parse(text, err);
  if (!err.empty()) std::abort();
  return value;
}

// The objects handed on one at a time, each dropped before the next is built; their number.
size_t read_as_frame(const std::string& text) {
  std::string err;
  // The benchmark's text outlives the value: it is not owned here.
  Json value = Json::parse_shared(text, std::shared_ptr<const void>(&text, [](const void*) {}), err);
  if (!err.empty()) std::abort();
  Json::object members = Json::take_object_items(std::move(value));
  size_t objects = 0;
  Json::consume_array_items(std::move(members["objects"]), [&](Json item) { objects += item.is_object(); });
  return objects;
}

json_t* parse_jansson(const std::string& text) {
  json_error_t error;
  json_t* value = json_loadb(text.data(), text.size(), 0, &error);
  if (!value) std::abort();
  return value;
}

// The input of a case, by name; the peak of parsing or dumping it is read in a process of its own.
const std::string& text_of(const std::string& input) {
  static const std::string short_strings = short_strings_text(kSnapshotSize);
  if (input == "short_strings") return short_strings;
  return input == "integers" ? integer_array() : snapshot();
}

// Registers, for each input, the four cases whose growth the benchmarks report.
const bool kCasesRegistered = [] {
  for (const char* input : {"integers", "snapshot", "short_strings"}) {
    const std::string name = input;
    auto& all = bench::cases();
    all["parse_ours_" + name] = {[name] { text_of(name); },
                                 [name] { benchmark::DoNotOptimize(parse_ours(text_of(name))); }};
    all["frame_ours_" + name] = {[name] { text_of(name); },
                                 [name] { benchmark::DoNotOptimize(read_as_frame(text_of(name))); }};
    all["parse_jansson_" + name] = {[name] { text_of(name); },
                                    [name] { benchmark::DoNotOptimize(parse_jansson(text_of(name))); }};
    auto ours = std::make_shared<Json>();
    all["dump_ours_" + name] = {[name, ours] { *ours = parse_ours(text_of(name)); },
                                [ours] { benchmark::DoNotOptimize(ours->dump()); }};
    auto jansson = std::make_shared<json_t*>(nullptr);
    all["dump_jansson_" + name] = {[name, jansson] { *jansson = parse_jansson(text_of(name)); },
                                   [jansson] {
                                     benchmark::DoNotOptimize(json_dumps(*jansson, JSON_COMPACT | JSON_SORT_KEYS));
                                   }};
  }
  return true;
}();

void bench_parse_ours(benchmark::State& state, const std::string& input) {
  const std::string& text = text_of(input);
  for (auto _ : state) {
    Json value = parse_ours(text);
    benchmark::DoNotOptimize(value);
  }
  state.counters["peak_MiB"] = bench::growth_mib_of_case("parse_ours_" + input);
  state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024 * 1024);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void bench_frame_ours(benchmark::State& state, const std::string& input) {
  const std::string& text = text_of(input);
  for (auto _ : state) benchmark::DoNotOptimize(read_as_frame(text));
  state.counters["peak_MiB"] = bench::growth_mib_of_case("frame_ours_" + input);
  state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024 * 1024);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void bench_parse_jansson(benchmark::State& state, const std::string& input) {
  const std::string& text = text_of(input);
  for (auto _ : state) {
    json_t* value = parse_jansson(text);
    benchmark::DoNotOptimize(value);
    json_decref(value);
  }
  state.counters["peak_MiB"] = bench::growth_mib_of_case("parse_jansson_" + input);
  state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024 * 1024);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void bench_dump_ours(benchmark::State& state, const std::string& input) {
  const std::string& text = text_of(input);
  const Json value = parse_ours(text);
  for (auto _ : state) {
    std::string out = value.dump();
    benchmark::DoNotOptimize(out);
  }
  state.counters["peak_MiB"] = bench::growth_mib_of_case("dump_ours_" + input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void bench_dump_jansson(benchmark::State& state, const std::string& input) {
  const std::string& text = text_of(input);
  json_t* value = parse_jansson(text);
  const size_t flags = JSON_COMPACT | JSON_SORT_KEYS;
  for (auto _ : state) {
    char* out = json_dumps(value, flags);
    benchmark::DoNotOptimize(out);
    free(out);
  }
  state.counters["peak_MiB"] = bench::growth_mib_of_case("dump_jansson_" + input);
  json_decref(value);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseIntegers_Ours(benchmark::State& state) { bench_parse_ours(state, "integers"); }
void BM_ParseIntegers_Jansson(benchmark::State& state) { bench_parse_jansson(state, "integers"); }
void BM_DumpIntegers_Ours(benchmark::State& state) { bench_dump_ours(state, "integers"); }
void BM_DumpIntegers_Jansson(benchmark::State& state) { bench_dump_jansson(state, "integers"); }
void BM_ParseSnapshot_Ours(benchmark::State& state) { bench_parse_ours(state, "snapshot"); }
void BM_ParseSnapshot_Jansson(benchmark::State& state) { bench_parse_jansson(state, "snapshot"); }
void BM_DumpSnapshot_Ours(benchmark::State& state) { bench_dump_ours(state, "snapshot"); }
void BM_ParseShortStrings_Ours(benchmark::State& state) { bench_parse_ours(state, "short_strings"); }
void BM_ParseShortStrings_Jansson(benchmark::State& state) { bench_parse_jansson(state, "short_strings"); }
void BM_DumpSnapshot_Jansson(benchmark::State& state) { bench_dump_jansson(state, "snapshot"); }
void BM_FrameSnapshot_Ours(benchmark::State& state) { bench_frame_ours(state, "snapshot"); }
void BM_FrameShortStrings_Ours(benchmark::State& state) { bench_frame_ours(state, "short_strings"); }

BENCHMARK(BM_ParseIntegers_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIntegers_Jansson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpIntegers_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpIntegers_Jansson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSnapshot_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSnapshot_Jansson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpSnapshot_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpSnapshot_Jansson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseShortStrings_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseShortStrings_Jansson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSnapshot_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameShortStrings_Ours)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::main(argc, argv,
                     {{"BM_ParseIntegers_Ours", "BM_ParseIntegers_Jansson"},
                      {"BM_DumpIntegers_Ours", "BM_DumpIntegers_Jansson"},
                      {"BM_ParseSnapshot_Ours", "BM_ParseSnapshot_Jansson"},
                      {"BM_DumpSnapshot_Ours", "BM_DumpSnapshot_Jansson"},
                      {"BM_ParseShortStrings_Ours", "BM_ParseShortStrings_Jansson"},
                      {"BM_FrameSnapshot_Ours", "BM_ParseSnapshot_Jansson"},
                      {"BM_FrameShortStrings_Ours", "BM_ParseShortStrings_Jansson"}});
}
