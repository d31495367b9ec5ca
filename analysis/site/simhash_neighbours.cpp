#include "analysis/site/simhash_neighbours.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

#include "core/async/thread_start.h"

namespace quarnel::analysis {

namespace {

constexpr std::size_t kBlock = 256;
constexpr unsigned kChunksPerWorker = 16;

// Whether any of `count` hashes lies within `max_distance` bits of `x`: the
// block test that lets most blocks of a row be passed over.
using BlockTest = bool (*)(const std::uint64_t* hashes, std::size_t count, std::uint64_t x,
                           unsigned max_distance);

__attribute__((target("popcnt"))) bool block_test_scalar(const std::uint64_t* hashes,
                                                         std::size_t count, std::uint64_t x,
                                                         unsigned max_distance) {
  bool any = false;
  for (std::size_t k = 0; k < count; ++k) {
    any |= static_cast<unsigned>(__builtin_popcountll(hashes[k] ^ x)) <= max_distance;
  }
  return any;
}

__attribute__((target("avx512f,avx512vpopcntdq"))) bool block_test_avx512(
    const std::uint64_t* hashes, std::size_t count, std::uint64_t x, unsigned max_distance) {
  const __m512i bx = _mm512_set1_epi64(static_cast<long long>(x));
  const __m512i bd = _mm512_set1_epi64(max_distance);
  __mmask8 hit = 0;
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m512i v = _mm512_loadu_si512(hashes + k);
    const __m512i bits = _mm512_popcnt_epi64(_mm512_xor_si512(v, bx));
    hit |= _mm512_cmple_epu64_mask(bits, bd);
  }
  if (hit) return true;
  return block_test_scalar(hashes + k, count - k, x, max_distance);
}

BlockTest pick_block_test() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) {
    return block_test_avx512;
  }
  return block_test_scalar;
}

struct Search {
  std::span<const std::uint64_t> hashes;
  std::span<const std::uint32_t> pages;
  unsigned max_distance;
  const std::vector<std::size_t>* chunks;
  std::atomic<std::size_t>* next_chunk;
  BlockTest block_test;
};

__attribute__((target("popcnt"))) void run_worker(const Search& s, std::vector<std::uint64_t>& best) {
  const std::size_t n = s.hashes.size();
  const std::size_t chunk_count = s.chunks->size() - 1;
  const std::uint64_t* hashes = s.hashes.data();
  for (;;) {
    const std::size_t chunk = s.next_chunk->fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunk_count) return;
    for (std::size_t i = (*s.chunks)[chunk]; i < (*s.chunks)[chunk + 1]; ++i) {
      const std::uint64_t x = hashes[i];
      const std::uint64_t page_i = s.pages[i];
      for (std::size_t block = i + 1; block < n; block += kBlock) {
        const std::size_t end = std::min(n, block + kBlock);
        if (!s.block_test(hashes + block, end - block, x, s.max_distance)) continue;
        for (std::size_t j = block; j < end; ++j) {
          const auto d = static_cast<std::uint64_t>(__builtin_popcountll(hashes[j] ^ x));
          if (d > s.max_distance) continue;
          best[j] = std::min(best[j], (d << 32) | page_i);
          best[i] = std::min(best[i], (d << 32) | s.pages[j]);
        }
      }
    }
  }
}

// Multi-index search: the 64 bits cut into `parts` disjoint fields. Two
// hashes within d bits agree in some field up to d / parts bits (were every
// field further apart, the whole would be), so every entry looks only at the
// entries whose field values lie that close to its own, in one table per
// field, and the exact distance decides. Each entry keeps its own minimum,
// so the answer is the full comparison's.
struct FieldTable {
  unsigned shift = 0;
  std::uint64_t mask = 0;
  std::vector<std::uint32_t> start;  // 2^width + 1 offsets into the two arrays below
  // The entries by field value, each with its hash beside it, so that a
  // bucket is read in one run of memory.
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> entries;
  std::vector<std::uint32_t> probes;  // field values within the radius of 0
};

std::vector<std::uint32_t> values_within(unsigned width, unsigned radius) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t v = 0; v < (1u << width); ++v) {
    if (static_cast<unsigned>(std::popcount(v)) <= radius) out.push_back(v);
  }
  return out;
}

struct FieldPlan {
  unsigned parts = 0;
  double cost = 0;
};

constexpr unsigned kWidestField = 20;
// What a bucket lookup costs beside one comparison read in a run.
constexpr double kLookupCost = 24;

unsigned field_width(unsigned part, unsigned parts) { return 64 / parts + (part < 64 % parts ? 1 : 0); }

double binomial_sum(unsigned width, unsigned radius) {
  double sum = 0, term = 1;
  for (unsigned k = 0; k <= radius && k <= width; ++k) {
    sum += term;
    term = term * static_cast<double>(width - k) / static_cast<double>(k + 1);
  }
  return sum;
}

// The cheapest field split for n entries, or parts 0 when comparing every
// pair costs less.
FieldPlan pick_fields(std::size_t n, unsigned max_distance) {
  const double entries = static_cast<double>(n);
  FieldPlan best{0, entries * (entries - 1) / 2};
  for (unsigned parts : {2u, 3u, 4u, 5u, 6u, 8u}) {
    if (field_width(0, parts) > kWidestField) continue;
    const unsigned radius = max_distance / parts;
    double cost = 0;
    for (unsigned p = 0; p < parts; ++p) {
      const unsigned width = field_width(p, parts);
      const double probes = binomial_sum(width, radius);
      cost += entries * probes * (kLookupCost + entries / std::ldexp(1.0, static_cast<int>(width)));
    }
    if (cost < best.cost) best = {parts, cost};
  }
  return best;
}

__attribute__((target("popcnt"))) std::vector<std::uint64_t> field_search(
    std::span<const std::uint64_t> hashes, std::span<const std::uint32_t> pages, unsigned max_distance,
    unsigned parts, unsigned workers) {
  const std::size_t n = hashes.size();
  std::vector<FieldTable> tables(parts);
  unsigned shift = 0;
  for (unsigned p = 0; p < parts; ++p) {
    FieldTable& t = tables[p];
    const unsigned width = field_width(p, parts);
    t.shift = shift;
    t.mask = (std::uint64_t{1} << width) - 1;
    shift += width;
    t.start.assign((std::size_t{1} << width) + 1, 0);
    for (std::uint64_t h : hashes) ++t.start[((h >> t.shift) & t.mask) + 1];
    for (std::size_t v = 0; v + 1 < t.start.size(); ++v) t.start[v + 1] += t.start[v];
    t.entries.resize(n);
    t.hashes.resize(n);
    std::vector<std::uint32_t> fill(t.start.begin(), t.start.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t at = fill[(hashes[i] >> t.shift) & t.mask]++;
      t.entries[at] = i;
      t.hashes[at] = hashes[i];
    }
    t.probes = values_within(width, max_distance / parts);
  }

  std::vector<std::uint64_t> best(n, kNoPartner);
  constexpr std::size_t kRows = 1024;
  std::atomic<std::size_t> next{0};
  // A lambda does not take its function's target: without its own the
  // distance test calls a library popcount.
  auto work = [&]() __attribute__((target("popcnt"))) {
    for (;;) {
      const std::size_t begin = next.fetch_add(kRows, std::memory_order_relaxed);
      if (begin >= n) return;
      const std::size_t end = std::min(n, begin + kRows);
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint64_t x = hashes[i];
        std::uint64_t mine = kNoPartner;
        for (const FieldTable& t : tables) {
          const auto key = static_cast<std::uint32_t>((x >> t.shift) & t.mask);
          const std::uint64_t* in = t.hashes.data();
          for (std::uint32_t probe : t.probes) {
            const std::uint32_t bucket = key ^ probe;
            for (std::uint32_t k = t.start[bucket], stop = t.start[bucket + 1]; k < stop; ++k) {
              const auto d = static_cast<std::uint64_t>(__builtin_popcountll(in[k] ^ x));
              if (d > max_distance) continue;
              const std::uint32_t j = t.entries[k];
              if (j == i) continue;
              mine = std::min(mine, (d << 32) | pages[j]);
            }
          }
        }
        best[i] = mine;
      }
    }
  };
  // The caller's thread works too: workers that cannot start leave their
  // rows to those that did.
  std::vector<std::thread> threads;
  for (unsigned w = 0; w + 1 < workers; ++w) {
    auto started = core::async::start_thread("the near-duplicate search", work);
    if (!started) break;
    threads.push_back(std::move(*started));
  }
  work();
  for (std::thread& t : threads) t.join();
  return best;
}

}  // namespace

std::vector<std::size_t> neighbour_chunks(std::size_t n, unsigned workers) {
  std::vector<std::size_t> bounds{0};
  if (n == 0) return bounds;
  using Wide = unsigned __int128;
  const Wide total = Wide(n) * Wide(n - 1) / 2;
  const Wide scale = Wide(kChunksPerWorker) * Wide(std::max(workers, 1u));
  Wide before = 0;  // pairs in rows 0 .. r - 1
  std::size_t r = 0;
  for (std::uint64_t c = 1;; ++c) {
    // Move to the row after the last boundary, then on until the pairs
    // before the row reach the c-th share.
    bool found = false;
    while (r < n) {
      before += Wide(n - 1 - r);
      ++r;
      if (scale * before >= Wide(c) * total) {
        found = true;
        break;
      }
    }
    if (!found) break;
    bounds.push_back(r);
    if (r == n) break;
  }
  if (bounds.back() != n) bounds.push_back(n);
  return bounds;
}

std::vector<std::uint64_t> nearest_simhash_neighbours(std::span<const std::uint64_t> simhashes,
                                                      std::span<const std::uint32_t> pages,
                                                      unsigned max_distance, unsigned workers) {
  const std::size_t n = simhashes.size();
  if (n < 2) return std::vector<std::uint64_t>(n, kNoPartner);
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  if (const FieldPlan plan = pick_fields(n, max_distance); plan.parts != 0 && n <= UINT32_MAX) {
    return field_search(simhashes, pages, max_distance, plan.parts, workers);
  }
  return nearest_simhash_neighbours_by_pairs(simhashes, pages, max_distance, workers);
}

std::vector<std::uint64_t> nearest_simhash_neighbours_by_pairs(std::span<const std::uint64_t> simhashes,
                                                               std::span<const std::uint32_t> pages,
                                                               unsigned max_distance, unsigned workers) {
  const std::size_t n = simhashes.size();
  std::vector<std::uint64_t> best(n, kNoPartner);
  if (n < 2) return best;
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  static const BlockTest block_test = pick_block_test();
  const std::vector<std::size_t> chunks = neighbour_chunks(n, workers);
  std::atomic<std::size_t> next_chunk{0};
  const Search search{simhashes, pages, max_distance, &chunks, &next_chunk, block_test};

  std::vector<std::vector<std::uint64_t>> theirs(workers - 1);
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned w = 0; w + 1 < workers; ++w) {
    theirs[w].assign(n, kNoPartner);
    // The chunks of a worker that cannot start go to those that did.
    auto started = core::async::start_thread("the near-duplicate search",
                                             [&search, &mine = theirs[w]] { run_worker(search, mine); });
    if (!started) break;
    threads.push_back(std::move(*started));
  }
  run_worker(search, best);
  for (std::size_t w = 0; w < threads.size(); ++w) {
    threads[w].join();
    for (std::size_t i = 0; i < n; ++i) best[i] = std::min(best[i], theirs[w][i]);
  }
  return best;
}

}  // namespace quarnel::analysis
