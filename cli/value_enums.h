// The closed word lists of the console program's command line: each enum's
// variants stand in the order of their words, and a word is matched whole and
// in the same letter case. The words carry optional help texts that only the
// long help shows.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace quarnel::cli {

struct Word {
  std::string_view word;
  std::string_view help;  // empty: none
};

enum class CrawlModeArg : std::uint8_t { site, list };
enum class RenderArg : std::uint8_t { text, js };
enum class PerformanceProfileArg : std::uint8_t { desktop, mobile };
enum class RobotsArg : std::uint8_t { respect, ignore, ignore_report };
enum class ExportFormatArg : std::uint8_t { csv, xlsx, json, ndjson, xml };
enum class DecideActionArg : std::uint8_t { accept, reject };
enum class LogFormatArg : std::uint8_t { auto_detect, combined, w3c };
enum class NgramSourceArg : std::uint8_t { text, headings, anchors };
enum class PlatformArg : std::uint8_t { macos, windows, linux };
enum class Shell : std::uint8_t { bash, elvish, fish, powershell, zsh };

// The words of each enum, variant i at index i; the argument only picks the
// list.
std::span<const Word> enum_words(CrawlModeArg);
std::span<const Word> enum_words(RenderArg);
std::span<const Word> enum_words(PerformanceProfileArg);
std::span<const Word> enum_words(RobotsArg);
std::span<const Word> enum_words(ExportFormatArg);
std::span<const Word> enum_words(DecideActionArg);
std::span<const Word> enum_words(LogFormatArg);
std::span<const Word> enum_words(NgramSourceArg);
std::span<const Word> enum_words(PlatformArg);
std::span<const Word> enum_words(Shell);

template <class E>
concept WordEnum = std::is_enum_v<E> && requires { enum_words(E{}); };

template <WordEnum E>
std::string_view word_of(E value) {
  return enum_words(E{})[static_cast<std::size_t>(value)].word;
}

// The issue kinds of `issues --kind`: a text restricted to these words.
std::span<const Word> issue_kind_words();

// The format an `export` without --format writes: named by the extension of
// the --out file (compared without regard to ASCII case; `jsonl` is ndjson),
// else csv. A name without a dot, or whose only dot leads it, has none.
ExportFormatArg export_format_from_extension(std::string_view out_path);

}  // namespace quarnel::cli
