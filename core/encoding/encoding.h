// The character encodings of the WHATWG Encoding Standard, the ones a page
// may declare, and the labels that name them ("latin1" and "ascii" are both
// windows-1252, "gb2312" is GBK, "iso-2022-kr" is the replacement encoding).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarnel::core {

enum class Encoding : uint8_t {
  kUtf8,
  kIbm866,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_8I,
  kIso8859_10,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kKoi8R,
  kKoi8U,
  kMacintosh,
  kWindows874,
  kWindows1250,
  kWindows1251,
  kWindows1252,
  kWindows1253,
  kWindows1254,
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
  kXMacCyrillic,
  kGbk,
  kGb18030,
  kBig5,
  kEucJp,
  kIso2022Jp,
  kShiftJis,
  kEucKr,
  kReplacement,
  kUtf16Be,
  kUtf16Le,
  kXUserDefined,
};

inline constexpr int kEncodingCount = static_cast<int>(Encoding::kXUserDefined) + 1;

// The standard's "get an encoding": ASCII whitespace around the label is
// ignored and case does not matter. nullopt for an unknown label.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The canonical name: "UTF-8", "windows-1252", "Shift_JIS", "gb18030", ...
std::string_view encoding_name(Encoding encoding);

struct EncodingLabel {
  std::string_view label;  // lower-case
  Encoding encoding;
};

// Every label the standard defines, sorted.
std::span<const EncodingLabel> encoding_labels();

}  // namespace quarnel::core
