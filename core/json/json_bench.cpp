// Reads and writes a 1 MB document and a typical page-like record with our
// JSON core and with Boost.JSON on the same bytes, in one run.
// Last line: "json: <figures>, ratio <x> vs boost.json", x being our time over
// Boost.JSON's, the larger of reading and writing.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/testing/best_times.h"
#include "testing/bench_peer.h"

namespace qj = quarnel::core::json;

namespace bench {

// The values 0 to 2 index the names in JsonEnum below and are drawn at random in make_page, so a
// new kind needs a change in both places.
enum class Kind { html, image, css };

// make_page fills this by position, so the order of the members matters there.
struct Link {
  std::string url;
  std::string anchor;
  bool nofollow = false;
  std::uint32_t position = 0;
};

// Mixes strings, integers of several widths, floats, optionals, lists, pairs and nested records,
// so one record takes the reader and writer through many kinds of field.
struct Page {
  std::string url;
  std::uint32_t depth = 0;
  std::uint16_t status = 200;
  Kind kind = Kind::html;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> h1;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<Link> links;
  std::uint64_t bytes = 0;
  double response_ms = 0;
  std::optional<double> link_score;
  bool indexable = true;
};

}  // namespace bench

namespace quarnel::core::json {
// The specialisations stand ahead of the code that reads or writes these types, as a template must
// be specialised before the first use that would instantiate it.
template <>
struct JsonEnum<bench::Kind> {
  static constexpr std::array<std::string_view, 3> names = {"html", "image", "css"};
};
template <>
struct JsonRecord<bench::Link> {
  static RecordDesc<bench::Link> describe() {
    return {"Link",
            {field<&bench::Link::url>("url"), field<&bench::Link::anchor>("anchor"),
             field<&bench::Link::nofollow>("nofollow"), field<&bench::Link::position>("position")}};
  }
};
// Ties each JSON key to a member; a member left out here would be neither written nor measured.
template <>
struct JsonRecord<bench::Page> {
  static RecordDesc<bench::Page> describe() {
    using P = bench::Page;
    return {
        "Page",
        {field<&P::url>("url"), field<&P::depth>("depth"), field<&P::status>("status"),
         field<&P::kind>("kind"), field<&P::title>("title"), field<&P::description>("description"),
         field<&P::h1>("h1"), field<&P::headers>("headers"), field<&P::links>("links"),
         field<&P::bytes>("bytes"), field<&P::response_ms>("response_ms"),
         field<&P::link_score>("link_score"), field<&P::indexable>("indexable")}};
  }
};
}  // namespace quarnel::core::json

namespace {

// Makes one page from the generator's next numbers; n only numbers the item in the url.
bench::Page make_page(std::mt19937_64& rng, int n) {
  // The accented words are UTF-8 bytes and "best" carries its own quotes, so strings include
  // non-ASCII text and characters that need escaping. The modulus in word must equal the number of
  // entries.
  static const char* const kWords[] = {
      "shop", "garden", "tools",    "caf\xC3\xA9", "r\xC3\xA9sum\xC3\xA9",
      "blue", "sale",   "\"best\"", "kids",        "home & living"};
  auto word = [&] { return std::string(kWords[rng() % 10]); };
  bench::Page p;
  // Words go in without percent-encoding, so a url can hold spaces or quotes; here it is only a
  // string to read and write.
  p.url = "https://shop.example.test/category/" + word() + "/item-" + std::to_string(n) +
          "?ref=" + std::to_string(rng() % 1000);
  p.depth = static_cast<std::uint32_t>(rng() % 8);
  // A remainder of 0, about one page in ten, gives 404.
  p.status = (rng() % 10) ? 200 : 404;
  p.kind = static_cast<bench::Kind>(rng() % 3);
  p.title = word() + " " + word() + " | Example Shop";
  // About one page in three keeps no description, which exercises the empty optional; the tab in
  // the text has to be escaped when written.
  if (rng() % 3) p.description = "Buy " + word() + " and " + word() + " online.\tFree delivery.";
  p.h1 = {word() + " " + word()};
  p.headers = {{"content-type", "text/html; charset=utf-8"},
               {"cache-control", "max-age=3600"},
               {"server", "nginx"}};
  // Gives 4 to 11 links.
  const int links = 4 + static_cast<int>(rng() % 8);
  for (int i = 0; i < links; ++i) {
    p.links.push_back({"https://shop.example.test/" + word() + "/" + std::to_string(rng() % 5000),
                       word(), rng() % 7 == 0, static_cast<std::uint32_t>(rng() % 6)});
  }
  p.bytes = 20000 + rng() % 200000;
  // Division by 97 mostly gives values that need many digits, such as 100/97 = 1.0309..., while
  // the scores below are thousandths with short forms such as 0.417.
  p.response_ms = static_cast<double>(rng() % 100000) / 97.0;
  if (rng() % 2) p.link_score = static_cast<double>(rng() % 1000) / 1000.0;
  p.indexable = rng() % 5 != 0;
  return p;
}

struct Corpus {
  std::string document;  // about 1 MB: an array of page records
  std::string record;    // one typical record
};

// The fixed seed makes repeated runs of one build work on the same bytes.
Corpus make_corpus() {
  std::mt19937_64 rng(42);
  std::vector<bench::Page> pages;
  std::size_t size = 0;
  while (size < 1'000'000) {
    pages.push_back(make_page(rng, static_cast<int>(pages.size())));
    // The added 1 stands for the comma after a page, so the finished array is one byte longer than
    // size: n pages need n - 1 commas and two brackets.
    size += qj::write_json(pages.back()).size() + 1;
  }
  // Index 7 needs at least eight pages; a page is far smaller than 125,000 bytes, so the loop
  // always makes more than that.
  return {qj::write_json(pages), qj::write_json(pages[7])};
}

// Built on the first call and shared from then on. The benchmarks call it before their timed
// loops, so building it is not measured.
const Corpus& corpus() {
  static const Corpus c = make_corpus();
  return c;
}

// The parsed tree is destroyed at the end of each pass, so the time covers freeing it as well as
// building it; the Boost.JSON counterpart does the same.
void BM_ours_read_document(benchmark::State& state) {
  const std::string& text = corpus().document;
  for (auto _ : state) {
    auto v = qj::parse(text);
    // Keeps the compiler from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_boost_read_document(benchmark::State& state) {
  const std::string& text = corpus().document;
  for (auto _ : state) {
    auto v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Parsing happens once before the loop, so only serialize is timed. The dereference relies on the
// corpus being text that parse accepts.
void BM_ours_write_document(benchmark::State& state) {
  const qj::Value v = *qj::parse(corpus().document);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = qj::serialize(v);
    // Each pass writes the same tree, so the size of the last output holds for them all.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_boost_write_document(benchmark::State& state) {
  const boost::json::value v = boost::json::parse(corpus().document);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = boost::json::serialize(v);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Reads straight into the declared Page type, while the Boost.JSON side below builds a general
// value from the same text and maps no fields.
void BM_ours_read_record(benchmark::State& state) {
  const std::string& text = corpus().record;
  for (auto _ : state) {
    auto page = qj::read_json<bench::Page>(text);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_boost_read_record(benchmark::State& state) {
  const std::string& text = corpus().record;
  for (auto _ : state) {
    auto v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ours_write_record(benchmark::State& state) {
  const bench::Page page = *qj::read_json<bench::Page>(corpus().record);
  for (auto _ : state) {
    std::string out = qj::write_json(page);
    benchmark::DoNotOptimize(out);
  }
  // Counts the bytes of the corpus record, as the Boost.JSON side does, so both byte rates have
  // the same base even if the outputs differ in length.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().record.size()));
}

void BM_boost_write_record(benchmark::State& state) {
  const boost::json::value v = boost::json::parse(corpus().record);
  for (auto _ : state) {
    std::string out = boost::json::serialize(v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().record.size()));
}

}  // namespace

// These function names are the keys main looks the times up by, so renaming a benchmark means
// changing the strings there too.
BENCHMARK(BM_ours_read_document);
BENCHMARK(BM_boost_read_document);
BENCHMARK(BM_ours_write_document);
BENCHMARK(BM_boost_write_document);
BENCHMARK(BM_ours_read_record);
BENCHMARK(BM_boost_read_record);
BENCHMARK(BM_ours_write_record);
BENCHMARK(BM_boost_write_record);

int main(int argc, char** argv) {
  quarnel::core::testing::keep_large_buffers_in_heap();
  auto s = quarnel::core::testing::run_benchmarks_for_best_times(argc, argv);
  // Megabytes are millions of bytes here, and the size is that of the document, so rate fits only
  // the document benchmarks.
  const double mb = static_cast<double>(corpus().document.size()) / 1e6;
  // Times are in nanoseconds: 1 MB in 2,000,000 ns is 500 MB/s.
  auto rate = [&](const char* name) { return mb / (s[name] * 1e-9); };
  // A filter that leaves out either side of a pair measures no ratio.
  auto ratio_of = [&](const char* ours, const char* theirs) {
    return quarnel::testing::measured_ratio("json", theirs, s[ours], s[theirs]);
  };
  const double read_ratio = ratio_of("BM_ours_read_document", "BM_boost_read_document");
  const double write_ratio = ratio_of("BM_ours_write_document", "BM_boost_write_document");
  const double record_read_ratio = ratio_of("BM_ours_read_record", "BM_boost_read_record");
  const double record_write_ratio = ratio_of("BM_ours_write_record", "BM_boost_write_record");
  // The largest ratio is our weakest result: 0.80, 0.90, 1.10 and 0.70 give 1.10, so a gain in one
  // pair can't hide a loss in another.
  const double ratio = std::max({read_ratio, write_ratio, record_read_ratio, record_write_ratio});
  std::printf(
      "json: read %.0f MB/s (boost.json %.0f MB/s), write %.0f MB/s (boost.json %.0f MB/s), "
      "record read %.2fx, record write %.2fx, ratio %.2f vs boost.json\n",
      rate("BM_ours_read_document"), rate("BM_boost_read_document"), rate("BM_ours_write_document"),
      rate("BM_boost_write_document"), record_read_ratio, record_write_ratio, ratio);
  return 0;
}
