// The nearest-neighbour search of the near-duplicate detection: for every
// entry of a list of distinct SimHashes, the nearest other entry within a
// bit distance, on all processors. The comparison triangle is cut into
// chunks of about equal pair count that the workers take from one counter;
// each worker keeps its own minima and the caller merges them, so no lock is
// taken and the answer does not depend on the number of workers.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace quarnel::analysis {

// A partner packed as distance * 2^32 + the partner's page index, so that a
// smaller value is a nearer partner and then a smaller page index.
inline constexpr std::uint64_t kNoPartner = std::numeric_limits<std::uint64_t>::max();

inline std::uint32_t partner_distance(std::uint64_t packed) {
  return static_cast<std::uint32_t>(packed >> 32);
}
inline std::uint32_t partner_page(std::uint64_t packed) {
  return static_cast<std::uint32_t>(packed);
}

// Row boundaries of the chunks for n entries and `workers` workers: 0 first,
// n last, about 16 * workers chunks.
std::vector<std::size_t> neighbour_chunks(std::size_t n, unsigned workers);

// For every entry i, the nearest entry j != i with popcount(simhash[i] ^
// simhash[j]) <= max_distance (ties to the smaller page), or kNoPartner.
// `workers` 0 means one per logical processor. Small distances are searched
// through tables of bit fields, large ones by comparing every pair; the
// answer is the same.
std::vector<std::uint64_t> nearest_simhash_neighbours(std::span<const std::uint64_t> simhashes,
                                                      std::span<const std::uint32_t> pages,
                                                      unsigned max_distance, unsigned workers = 0);
// The same by comparing every pair, whatever the distance.
std::vector<std::uint64_t> nearest_simhash_neighbours_by_pairs(std::span<const std::uint64_t> simhashes,
                                                               std::span<const std::uint32_t> pages,
                                                               unsigned max_distance, unsigned workers = 0);
}  // namespace quarnel::analysis
