#include "cli/value_enums.h"

#include <array>

#include "core/text/ascii.h"

namespace quarnel::cli {
namespace {

constexpr std::array<Word, 2> kCrawlModes = {{
    {"site", "Follow links from the start URL"},
    {"list", "Crawl only the given URLs and follow no links"},
}};
constexpr std::array<Word, 2> kRenders = {{
    {"text", "Raw HTML only"},
    {"js", "Render with the managed Chromium"},
}};
constexpr std::array<Word, 2> kPerformanceProfiles = {{
    {"desktop", "This machine's CPU and network"},
    {"mobile", "CPU 4x slower and Slow 4G"},
}};
constexpr std::array<Word, 3> kRobots = {{
    {"respect", "Do not fetch the URLs robots.txt disallows"},
    {"ignore", "Ignore robots.txt and fetch every URL"},
    {"ignore-report", "Ignore robots.txt but report what it would have blocked"},
}};
constexpr std::array<Word, 5> kExportFormats = {{
    {"csv", ""}, {"xlsx", ""}, {"json", ""}, {"ndjson", ""}, {"xml", ""},
}};
constexpr std::array<Word, 2> kDecideActions = {{{"accept", ""}, {"reject", ""}}};
constexpr std::array<Word, 3> kLogFormats = {{
    {"auto", "Recognise the format from the first non-empty lines of every file"},
    {"combined", "Apache / nginx Combined or Common Log Format (a leading virtual host is fine)"},
    {"w3c", "W3C Extended (IIS, CloudFront; a `#Fields:` header defines the columns)"},
}};
constexpr std::array<Word, 3> kNgramSources = {{{"text", ""}, {"headings", ""}, {"anchors", ""}}};
constexpr std::array<Word, 3> kPlatforms = {{{"macos", ""}, {"windows", ""}, {"linux", ""}}};
constexpr std::array<Word, 5> kShells = {{
    {"bash", ""}, {"elvish", ""}, {"fish", ""}, {"powershell", ""}, {"zsh", ""},
}};
constexpr std::array<Word, 3> kIssueKinds = {{{"error", ""}, {"notice", ""}, {"improvement", ""}}};

}  // namespace

std::span<const Word> enum_words(CrawlModeArg) { return kCrawlModes; }
std::span<const Word> enum_words(RenderArg) { return kRenders; }
std::span<const Word> enum_words(PerformanceProfileArg) { return kPerformanceProfiles; }
std::span<const Word> enum_words(RobotsArg) { return kRobots; }
std::span<const Word> enum_words(ExportFormatArg) { return kExportFormats; }
std::span<const Word> enum_words(DecideActionArg) { return kDecideActions; }
std::span<const Word> enum_words(LogFormatArg) { return kLogFormats; }
std::span<const Word> enum_words(NgramSourceArg) { return kNgramSources; }
std::span<const Word> enum_words(PlatformArg) { return kPlatforms; }
std::span<const Word> enum_words(Shell) { return kShells; }
std::span<const Word> issue_kind_words() { return kIssueKinds; }

ExportFormatArg export_format_from_extension(std::string_view out_path) {
  std::string_view name = out_path;
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return ExportFormatArg::csv;
  const std::string_view ext = name.substr(dot + 1);
  using core::text::ascii_iequals;
  if (ascii_iequals(ext, "xlsx")) return ExportFormatArg::xlsx;
  if (ascii_iequals(ext, "json")) return ExportFormatArg::json;
  if (ascii_iequals(ext, "jsonl") || ascii_iequals(ext, "ndjson")) return ExportFormatArg::ndjson;
  if (ascii_iequals(ext, "xml")) return ExportFormatArg::xml;
  return ExportFormatArg::csv;
}

}  // namespace quarnel::cli
