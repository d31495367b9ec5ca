#include "analysis/site/simhash_neighbours.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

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
    threads.emplace_back([&search, &mine = theirs[w]] { run_worker(search, mine); });
  }
  run_worker(search, best);
  for (unsigned w = 0; w + 1 < workers; ++w) {
    threads[w].join();
    for (std::size_t i = 0; i < n; ++i) best[i] = std::min(best[i], theirs[w][i]);
  }
  return best;
}

}  // namespace quarnel::analysis
