// The wire framing stages next to the same work done directly with jansson, OpenSSL and zlib:
// outbound encode + sign + frame of a small message, inbound inflate + split + parse of a
// snapshot-sized stream, and the refusal of compression bombs next to merely inflating them.
#include <benchmark/benchmark.h>
#include <jansson.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "brelt/inflate_stream.h"
#include "brelt/json_decode_stream.h"
#include "brelt/json_encode_stream.h"
#include "brelt/length_decoder.h"
#include "brelt/length_encoder.h"
#include "brelt/signing_stream.h"
#include "tools/sync_peer/server_stream_writer.h"

namespace {

using brelt::bytes;
using jsonette::Json;

const std::string kKey = "0123456789abcdef0123456789abcdef";

// About 200 bytes of JSON text: a typical request envelope.
const char* kMessage =
    "{\"id\":\"6f1c2a9e-4b7d-4e0a-9c3f-2d8e5b7a1c40\",\"method\":\"ITEM_UPDATE\",\"params\":{\"acct_id\":"
    "\"a1b2c3d4\",\"item_id\":\"ITEM-00012345\",\"changes\":{\"archived\":true,\"read\":false,\"labels\":"
    "[\"inbox\",\"work\"]}}}";

// Each write runs a message through encoding, then signing, then length framing, and the last
// stage hands the finished frame to on_data. Signing precedes framing, so the length can count the
// signature. The stages are built and wired once, outside the timed loop.
void BM_OutboundFrame_Brelt(benchmark::State& state) {
  std::string err;
  const Json message = Json::parse(kMessage, err);
  brelt::JsonEncodeStream encode;
  brelt::SigningStream sign(brelt::SigningStream::kSha256, kKey);
  brelt::LengthEncoder length;
  brelt::pipe(encode, sign);
  brelt::pipe(sign, length);
  size_t total = 0;
  length.on_data = [&](bytes frame) { total += frame.size(); };
  for (auto _ : state) {
    // Passes a copy, so message is intact for the next iteration; the copy is part of the measured
    // time.
    encode.write(Json(message));
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutboundFrame_Brelt);

void BM_OutboundFrame_Bare(benchmark::State& state) {
  json_error_t error;
  json_t* message = json_loads(kMessage, 0, &error);
  const EVP_MD* sha256 = EVP_sha256();
  size_t total = 0;
  for (auto _ : state) {
    // Compact output with sorted keys gives the same bytes for the same message, whatever order
    // the keys were inserted in.
    char* text = json_dumps(message, JSON_COMPACT | JSON_SORT_KEYS);
    size_t n = std::strlen(text);
    // The length counts its own 4 bytes, the text and the 32-byte HMAC-SHA256: a text of 200 bytes
    // gives 236.
    uint32_t length = static_cast<uint32_t>(n + 4 + 32);
    std::vector<unsigned char> frame(length);
    // Writes the length with its lowest byte first, so 236 becomes EC 00 00 00.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<unsigned char>(length >> (8 * i));
    std::memcpy(frame.data() + 4, text, n);
    unsigned int mac_length = 0;
    // Signs the text alone, without the length prefix, and writes the signature straight behind
    // the text. The frame already has its full size, so the 32 bytes fit.
    HMAC(sha256, kKey.data(), static_cast<int>(kKey.size()), frame.data() + 4, n, frame.data() + 4 + n,
         &mac_length);
    total += frame.size();
    free(text);
  }
  benchmark::DoNotOptimize(total);
  json_decref(message);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutboundFrame_Bare);

// The same with the HMAC keyed once and reused, the cheapest way OpenSSL 3 offers.
void BM_OutboundFrame_BareKeyedMac(benchmark::State& state) {
  json_error_t error;
  json_t* message = json_loads(kMessage, 0, &error);
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA256"), 0),
                         OSSL_PARAM_construct_end()};
  // Sets the key and the digest once, outside the loop; the iterations reuse this keyed state.
  EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(kKey.data()), kKey.size(), params);
  size_t total = 0;
  for (auto _ : state) {
    char* text = json_dumps(message, JSON_COMPACT | JSON_SORT_KEYS);
    size_t n = std::strlen(text);
    uint32_t length = static_cast<uint32_t>(n + 4 + 32);
    std::vector<unsigned char> frame(length);
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<unsigned char>(length >> (8 * i));
    std::memcpy(frame.data() + 4, text, n);
    size_t mac_length = 0;
    // A null key keeps the one set before the loop and starts a new message. It is needed in each
    // iteration because EVP_MAC_final ends the previous one.
    EVP_MAC_init(ctx, nullptr, 0, nullptr);
    EVP_MAC_update(ctx, frame.data() + 4, n);
    // The last argument is the room left in the frame: 32 bytes remain after the prefix and the
    // text.
    EVP_MAC_final(ctx, frame.data() + 4 + n, &mac_length, 32);
    total += frame.size();
    free(text);
  }
  benchmark::DoNotOptimize(total);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  json_decref(message);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutboundFrame_BareKeyedMac);

// A 10 MiB server stream: ~1 KiB item documents, framed, compressed as one zlib stream and cut
// into the 64 KiB pieces a socket read delivers.
struct InboundStream {
  // Adds whole frames until the text reaches 10 MiB, so plain_size can exceed that by part of a
  // frame. Frames and bytes are counted here because the benchmarks check their results against
  // them.
  InboundStream() {
    std::string plain;
    for (int i = 0; plain.size() < (10u << 20); ++i) {
      std::string text =
          "{\"type\":\"DOCUMENT\",\"doc\":{\"id\":\"ITEM-" + std::to_string(i) +
          "\",\"acct_id\":\"a1b2c3d4\",\"subject\":\"Quarterly report " + std::to_string(i * 7919) +
          "\",\"from\":{\"name\":\"Someone Else\",\"email\":\"someone@example.com\"},\"labels\":"
          "[\"inbox\",\"unread\"],\"date\":" +
          std::to_string(1700000000000LL + i * 1000LL) + ",\"snippet\":\"" +
          std::string(700, static_cast<char>('a' + i % 26)) + "\",\"flags\":[true,false,null]}}";
      // Counts the prefix itself but no signature, unlike the outbound frames: 900 bytes of text
      // give 904.
      uint32_t length = static_cast<uint32_t>(text.size() + 4);
      for (int b = 0; b < 4; ++b) plain.push_back(static_cast<char>(length >> (8 * b)));
      plain += text;
      ++frames;
    }
    plain_size = plain.size();
    // compressBound gives the worst case for the buffer. compress2 then replaces bound with the
    // size actually written, and the resize below cuts off the unused tail.
    uLongf bound = compressBound(plain.size());
    std::vector<unsigned char> compressed(bound);
    compress2(compressed.data(), &bound, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
              Z_DEFAULT_COMPRESSION);
    compressed.resize(bound);
    for (size_t at = 0; at < compressed.size(); at += 65536) {
      // The last piece may be shorter: 150000 compressed bytes give pieces of 65536, 65536 and
      // 18928. The cuts ignore frame borders, so a reader has to carry partial frames over.
      size_t end = std::min(compressed.size(), at + 65536);
      chunks.emplace_back(compressed.begin() + at, compressed.begin() + end);
    }
  }
  std::vector<bytes> chunks;
  size_t frames = 0;
  size_t plain_size = 0;
};

// The client's inbound stages, wired as the API client wires them.
struct FramePath {
  // Compressed chunks enter at inflate, length cuts the plain bytes into frames, and decode turns
  // each frame into a Json value. Callers set decode.on_data, and the error callbacks if they need
  // them, before the first write.
  FramePath() {
    brelt::pipe(inflate, length);
    brelt::pipe(length, decode);
  }
  brelt::InflateStream inflate;
  brelt::LengthDecoder length;
  brelt::JsonDecodeStream decode;
};

// Building and compressing the stream happens once, on first use, and the benchmarks share the
// result read-only.
const InboundStream& inbound() {
  static const InboundStream stream;
  return stream;
}

void BM_InboundStream_Brelt(benchmark::State& state) {
  const InboundStream& input = inbound();
  size_t values = 0;
  for (auto _ : state) {
    // A new path for each iteration, because the chunks begin a new zlib stream each time and the
    // inflater must start from its initial state.
    FramePath path;
    path.decode.on_data = [&](Json) { ++values; };
    // Writes a copy, so the shared chunks survive for later iterations.
    for (const bytes& chunk : input.chunks) path.inflate.write(bytes(chunk));
  }
  // values adds up over all iterations, so it is compared with frames times iterations and not
  // with frames alone.
  if (values != input.frames * state.iterations()) state.SkipWithError("lost frames");
  state.SetBytesProcessed(static_cast<int64_t>(input.plain_size * state.iterations()));
}
BENCHMARK(BM_InboundStream_Brelt)->Unit(benchmark::kMillisecond);

// Inflates one chunk as zlib is used directly, handing each piece of output to `take`.
template <class Take>
void inflate_chunk(z_stream& z, const bytes& chunk, Take take) {
  unsigned char out[262144];
  // The cast is for zlib's non-const field; inflate only reads its input.
  z.next_in = const_cast<unsigned char*>(chunk.data());
  z.avail_in = static_cast<uInt>(chunk.size());
  // A full output buffer means that more may be waiting, so the loop runs until one call leaves
  // room. A chunk that inflates to 600000 bytes reaches take as 262144, 262144 and 75712.
  do {
    z.next_out = out;
    z.avail_out = sizeof(out);
    inflate(&z, Z_SYNC_FLUSH);
    take(out, sizeof(out) - z.avail_out);
  } while (z.avail_out == 0);
}

void BM_InboundStream_Bare(benchmark::State& state) {
  const InboundStream& input = inbound();
  size_t values = 0;
  for (auto _ : state) {
    // Zeroing the struct gives inflateInit the null allocators, which select zlib's defaults, and
    // an empty input.
    z_stream z{};
    inflateInit(&z);
    std::vector<unsigned char> plain;
    size_t parsed_to = 0;
    for (const bytes& chunk : input.chunks) {
      inflate_chunk(z, chunk,
                    [&](const unsigned char* out, size_t n) { plain.insert(plain.end(), out, out + n); });
      // Parses the frames that are complete so far. With 2500 bytes buffered and frames of 1000,
      // two are parsed and 500 bytes wait for the next chunk.
      while (plain.size() - parsed_to >= 4) {
        const unsigned char* p = plain.data() + parsed_to;
        // The top byte is cast to unsigned first, since shifting it as an int could reach the sign
        // bit.
        uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (plain.size() - parsed_to < length) break;
        json_error_t error;
        // The length includes the 4-byte prefix, so the text starts at p + 4 and is length - 4
        // bytes long.
        json_t* value = json_loadb(reinterpret_cast<const char*>(p + 4), length - 4, 0, &error);
        if (value) ++values;
        // json_decref accepts null, so a frame that did not parse needs no branch; it shows up in
        // the count check at the end.
        json_decref(value);
        parsed_to += length;
      }
      // Drops the parsed frames once per chunk instead of once per frame, so the unparsed rest is
      // moved to the front only once.
      plain.erase(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(parsed_to));
      parsed_to = 0;
    }
    inflateEnd(&z);
  }
  if (values != input.frames * state.iterations()) state.SkipWithError("lost frames");
  state.SetBytesProcessed(static_cast<int64_t>(input.plain_size * state.iterations()));
}
BENCHMARK(BM_InboundStream_Bare)->Unit(benchmark::kMillisecond);

// Inflates a whole stream as zlib is used directly and drops the output; the bytes it produced.
size_t inflate_all(const std::vector<bytes>& chunks) {
  size_t produced = 0;
  z_stream z{};
  inflateInit(&z);
  for (const bytes& chunk : chunks)
    inflate_chunk(z, chunk, [&](const unsigned char*, size_t n) { produced += n; });
  inflateEnd(&z);
  return produced;
}

// Inflating alone, the floor under both.
void BM_InboundInflateOnly_Bare(benchmark::State& state) {
  const InboundStream& input = inbound();
  size_t produced = 0;
  for (auto _ : state) produced += inflate_all(input.chunks);
  // Compares the total over all iterations with the known plain size, so a stream that stops early
  // is reported and not timed as a fast run.
  if (produced != input.plain_size * state.iterations()) state.SkipWithError("lost bytes");
  state.SetBytesProcessed(static_cast<int64_t>(input.plain_size * state.iterations()));
}
BENCHMARK(BM_InboundInflateOnly_Bare)->Unit(benchmark::kMillisecond);

// About 64 KiB of compressed input each, cut into the 16 KiB pieces TLS records bring: 64 MiB of
// numbers declared as one frame, and a frame of the largest accepted length full of numbers,
// which the parser must refuse by its ceiling.
struct Bomb {
  const char* name;
  // The size of the whole frame. The bare benchmark expects exactly this many inflated bytes per
  // pass.
  uint32_t declared;
  std::vector<bytes> chunks;
};

const std::vector<Bomb>& bombs() {
  static const std::vector<Bomb> all = [] {
    std::vector<Bomb> made;
    for (auto [name, declared] : {std::pair<const char*, uint32_t>{"64MiB-frame", 64u << 20},
                                  {"largest-frame", brelt::kDefaultMaxFrameLength}}) {
      // The frame is an opening bracket followed by a repeated "0,", which compresses very well
      // and would become an array of very many small values if parsed.
      bytes whole = sync_peer::ServerStreamWriter().repeated_frame(
          declared, "[", "0,", sync_peer::ServerStreamWriter::Flush::kSync);
      Bomb bomb{name, declared, {}};
      for (size_t at = 0; at < whole.size(); at += 16384) {
        bomb.chunks.emplace_back(whole.begin() + at, whole.begin() + std::min(whole.size(), at + 16384));
      }
      made.push_back(std::move(bomb));
    }
    return made;
  }();
  return all;
}

double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is the peak of the whole
  // process and does not fall, so it also reflects benchmarks that ran earlier in the same run.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CompressionBomb_Brelt(benchmark::State& state) {
  const Bomb& bomb = bombs()[static_cast<size_t>(state.range(0))];
  state.SetLabel(bomb.name);
  benchmark::IterationCount errors = 0;
  for (auto _ : state) {
    FramePath path;
    bool failed = false;
    // Shared by the length and decode stages, since either may refuse the input. Setting the flag
    // ends the chunk loop, and stopping the inflater is for the remainder of the chunk being
    // processed.
    auto fail = [&](brelt::Error) {
      failed = true;
      path.inflate.stop();  // as the API client does
    };
    path.length.on_read_error = fail;
    path.decode.on_read_error = fail;
    path.decode.on_data = [](Json) {};
    for (const bytes& chunk : bomb.chunks) {
      // Checked before each write, so no further chunk enters a path that has refused one.
      if (failed) break;
      path.inflate.write(bytes(chunk));
    }
    // Adds at most 1 per iteration, however often the callback ran, so the total equals the
    // iteration count only if each pass was refused.
    errors += failed;
  }
  if (errors != state.iterations()) state.SkipWithError("a bomb was not refused");
  state.counters["peak_rss_MiB"] = peak_resident_mib();
}
// The arguments are indexes into bombs(), so a further entry there needs a further Arg here and on
// the bare benchmark.
BENCHMARK(BM_CompressionBomb_Brelt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// zlib inflating the whole bomb into a reused buffer and dropping it: the floor for any reader
// that looks at every byte.
void BM_CompressionBomb_BareInflate(benchmark::State& state) {
  const Bomb& bomb = bombs()[static_cast<size_t>(state.range(0))];
  state.SetLabel(bomb.name);
  size_t produced = 0;
  for (auto _ : state) produced += inflate_all(bomb.chunks);
  // Multiplies in size_t, since declared is 32 bits wide and the total over many iterations can
  // exceed that.
  if (produced != static_cast<size_t>(bomb.declared) * state.iterations()) state.SkipWithError("lost bytes");
}
BENCHMARK(BM_CompressionBomb_BareInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
