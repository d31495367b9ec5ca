// Encodes and decodes a typical stored page record (80 links, 20 images,
// 3 JSON-LD blocks) with the record codecs, and serializes and parses the
// same bytes with Boost.JSON, in one run.
// Last line: "records: <figures>, ratio <x> vs boost.json", x being our time
// over Boost.JSON's, the larger of encoding and decoding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "core/records/page_record.h"
#include "core/records/sample_records.h"
#include "core/testing/best_times.h"
#include "testing/bench_peer.h"

namespace {

using quarnel::core::PageRecord;

const PageRecord& record() {
  static const PageRecord r = quarnel::core::samples::typical_page_record();
  return r;
}

const std::string& text() {
  static const std::string t = quarnel::core::write_stored_page_record_json(record());
  return t;
}

void BM_ours_encode(benchmark::State& state) {
  const PageRecord& r = record();
  for (auto _ : state) {
    std::string out = quarnel::core::write_stored_page_record_json(r);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_boost_encode(benchmark::State& state) {
  const boost::json::value v = boost::json::parse(text());
  for (auto _ : state) {
    std::string out = boost::json::serialize(v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_ours_decode(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto r = quarnel::core::read_page_record_json(t);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_boost_decode(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto v = boost::json::parse(t);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

}  // namespace

BENCHMARK(BM_ours_encode);
BENCHMARK(BM_boost_encode);
BENCHMARK(BM_ours_decode);
BENCHMARK(BM_boost_decode);

int main(int argc, char** argv) {
  quarnel::core::testing::keep_large_buffers_in_heap();
  // The benchmarked bytes must be a record that reads back as itself.
  auto back = quarnel::core::read_page_record_json(text());
  if (!back || !(*back == record())) {
    std::fprintf(stderr, "the sample record does not read back as itself\n");
    return 1;
  }
  auto s = quarnel::core::testing::run_benchmarks_for_best_times(argc, argv);
  const double mb = static_cast<double>(text().size()) / 1e6;
  auto per_second = [&](const char* name) { return 1e9 / s[name]; };
  auto rate = [&](const char* name) { return mb * per_second(name); };
  // A filter that leaves out either side of a pair measures no ratio.
  const double encode_ratio = quarnel::testing::measured_ratio("records", "BM_boost_encode", s["BM_ours_encode"],
                                                               s["BM_boost_encode"]);
  const double decode_ratio = quarnel::testing::measured_ratio("records", "BM_boost_decode", s["BM_ours_decode"],
                                                               s["BM_boost_decode"]);
  std::printf(
      "records: %zu bytes each; encode %.0f records/s %.0f MB/s (boost.json %.0f MB/s, %.2fx), "
      "decode %.0f records/s %.0f MB/s (boost.json %.0f MB/s, %.2fx), ratio %.2f vs boost.json\n",
      text().size(), per_second("BM_ours_encode"), rate("BM_ours_encode"), rate("BM_boost_encode"),
      encode_ratio, per_second("BM_ours_decode"), rate("BM_ours_decode"), rate("BM_boost_decode"),
      decode_ratio, std::max(encode_ratio, decode_ratio));
  return 0;
}
