// How much of a saved document the mirror reads for its links. A larger
// document is kept whole but read for links only to the limit, and the run
// says so: a warning in the log and the document in its report's
// `links_cut`, never a silent stop.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::mirror {

inline constexpr std::uint64_t kMaxLinkReadBytes = 64ull * 1024 * 1024;

// kMaxLinkReadBytes, or what a test set.
std::uint64_t link_read_limit();
// 0 puts kMaxLinkReadBytes back.
void set_link_read_limit_for_testing(std::uint64_t bytes);

// "links read from the first {limit} bytes of {size} only".
std::string links_cut_message(std::uint64_t limit, std::uint64_t size);

}  // namespace quarnel::mirror
