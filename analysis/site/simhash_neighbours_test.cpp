#include "analysis/site/simhash_neighbours.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "core/async/thread_start.h"

namespace quarnel::analysis {
namespace {

std::vector<std::uint64_t> brute_force(const std::vector<std::uint64_t>& hashes,
                                       const std::vector<std::uint32_t>& pages, unsigned d_max) {
  std::vector<std::uint64_t> out(hashes.size(), kNoPartner);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    for (std::size_t j = 0; j < hashes.size(); ++j) {
      if (i == j) continue;
      const std::uint64_t d = std::popcount(hashes[i] ^ hashes[j]);
      if (d <= d_max) out[i] = std::min(out[i], (d << 32) | pages[j]);
    }
  }
  return out;
}

TEST(SimhashNeighbours, ChunksCoverTheTriangleInBalancedRows) {
  for (std::size_t n : {2u, 3u, 10u, 1000u, 100000u}) {
    for (unsigned workers : {1u, 4u, 15u}) {
      const auto bounds = neighbour_chunks(n, workers);
      ASSERT_GE(bounds.size(), 2u);
      EXPECT_EQ(bounds.front(), 0u);
      EXPECT_EQ(bounds.back(), n);
      for (std::size_t k = 1; k < bounds.size(); ++k) EXPECT_LT(bounds[k - 1], bounds[k]);
      EXPECT_LE(bounds.size() - 1, 16u * workers + 1) << n << " " << workers;
      if (n >= 100000) {
        // Chunks of about equal pair count: the first row chunk is short,
        // the last one long. The last row holds no pair, so it may end up
        // in a chunk of its own.
        EXPECT_GE(bounds.size() - 1, 16u * workers);
        EXPECT_LT(bounds[1], n / (16 * workers));
      }
    }
  }
}

TEST(SimhashNeighbours, AgreesWithBruteForceForAnyWorkerCount) {
  std::mt19937_64 random(11);
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> pages;
  // Clusters of near hashes among random ones, so partners exist at
  // several distances; pages are not in hash order.
  for (std::uint32_t i = 0; i < 1500; ++i) {
    std::uint64_t h = random();
    if (i % 3 && !hashes.empty()) {
      h = hashes[random() % hashes.size()];
      for (int flips = random() % 12; flips > 0; --flips) h ^= 1ull << (random() % 64);
    }
    hashes.push_back(h);
    pages.push_back((i * 7919u) % 100003u);
  }
  for (unsigned d_max : {1u, 9u, 64u}) {
    const auto expected = brute_force(hashes, pages, d_max);
    for (unsigned workers : {1u, 3u, 8u}) {
      EXPECT_EQ(nearest_simhash_neighbours(hashes, pages, d_max, workers), expected)
          << "d_max " << d_max << ", workers " << workers;
    }
  }
}

// Workers that cannot start leave their share to those that did and to the
// caller's thread: the answer is the same, by either search.
TEST(SimhashNeighbours, WorkersThatCannotStartChangeNothing) {
  std::mt19937_64 random(5);
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> pages;
  for (std::uint32_t i = 0; i < 20000; ++i) {
    std::uint64_t h = random();
    if (i % 2 && !hashes.empty()) h = hashes[random() % hashes.size()] ^ (1ull << (random() % 64));
    hashes.push_back(h);
    pages.push_back(i);
  }
  const auto by_fields = nearest_simhash_neighbours(hashes, pages, 3, 4);
  const auto by_pairs = nearest_simhash_neighbours_by_pairs(hashes, pages, 3, 4);
  for (std::size_t allowed : {0u, 1u}) {
    core::async::FailedThreadStarts failing("the near-duplicate search", allowed);
    EXPECT_EQ(nearest_simhash_neighbours(hashes, pages, 3, 4), by_fields) << allowed;
    EXPECT_EQ(nearest_simhash_neighbours_by_pairs(hashes, pages, 3, 4), by_pairs) << allowed;
    EXPECT_EQ(failing.failed(), 2u) << allowed;
  }
}

// Large enough lists go through the bit-field tables, whose split depends
// on the distance; they must find exactly what comparing every pair finds.
TEST(SimhashNeighbours, FieldTablesAgreeWithComparingEveryPair) {
  std::mt19937_64 random(29);
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> pages;
  for (std::uint32_t i = 0; i < 30000; ++i) {
    std::uint64_t h = random();
    if (i % 2 && !hashes.empty()) {
      h = hashes[random() % hashes.size()];
      for (int flips = random() % 20; flips > 0; --flips) h ^= 1ull << (random() % 64);
    }
    hashes.push_back(h);
    pages.push_back((i * 104729u) % 1000003u);
  }
  for (unsigned d_max : {0u, 2u, 5u, 9u, 13u, 17u}) {
    EXPECT_EQ(nearest_simhash_neighbours(hashes, pages, d_max, 4),
              nearest_simhash_neighbours_by_pairs(hashes, pages, d_max, 4))
        << "d_max " << d_max;
  }
}

TEST(SimhashNeighbours, EqualDistancesGoToTheSmallerPage) {
  // Entry 0 is one bit from both others; their pages are 7 and 3.
  const std::vector<std::uint64_t> hashes = {0b000, 0b001, 0b010};
  const std::vector<std::uint32_t> pages = {0, 7, 3};
  const auto best = nearest_simhash_neighbours(hashes, pages, 9, 2);
  EXPECT_EQ(partner_distance(best[0]), 1u);
  EXPECT_EQ(partner_page(best[0]), 3u);
  EXPECT_EQ(partner_page(best[1]), 0u);
  EXPECT_EQ(nearest_simhash_neighbours(std::vector<std::uint64_t>{5}, std::vector<std::uint32_t>{0}, 9),
            std::vector<std::uint64_t>{kNoPartner});
}

}  // namespace
}  // namespace quarnel::analysis
