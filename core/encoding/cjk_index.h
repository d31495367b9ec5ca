// Internal: the Encoding Standard's indexes for the CJK multi-byte
// encodings, pointer -> code point, 0 where the index has no entry. Each is
// built once, on first use, from ICU's converter for the same encoding with
// the entries where ICU's tables differ from the standard's replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarnel::core::encoding_internal {

enum class CjkIndex { kJis0208, kJis0212, kEucKr, kGb18030, kBig5 };

// Code points are below 0x10000 in all indexes but Big5.
std::span<const uint32_t> cjk_index(CjkIndex which);

// index-gb18030-ranges: the code point of a four-byte gb18030 pointer, or
// 0 when there is none.
uint32_t gb18030_ranges_code_point(uint32_t pointer);

// FNV-1a over the (pointer, code point) pairs of the mapped entries, for
// tests that compare the built index with the standard's.
uint64_t cjk_index_checksum(CjkIndex which);

}  // namespace quarnel::core::encoding_internal
