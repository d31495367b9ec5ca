/*
 * Keeps the words of the command line's enumerated values in constant tables and hands them out as
 * spans, one overload of enum_words per argument type. The tables have internal linkage, so other
 * code reaches them only through these functions. The last function goes from an output path to an
 * export format instead, using the table in out_format.h.
 */
#include "cli/value_enums.h"

#include <array>

#include "cli/commands/out_format.h"

namespace quarnel::cli {
namespace {

// The size is written out in each table: a word too many does not compile, but a size too large
// leaves a default Word at the end that the span would still include.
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

// The parameter is unnamed because only its type matters: it selects the overload, and any value
// of RenderArg, say, gives both "text" and "js". The spans stay valid after the return, as the
// arrays have static storage.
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
// Takes no argument, so it is called by name and not found by overload on a type.
std::span<const Word> issue_kind_words() { return kIssueKinds; }

ExportFormatArg export_format_from_extension(std::string_view out_path) {
  const auto named = checked_out_format(std::filesystem::path(out_path), kExportOutFormats);
  // The cast carries the number over unchecked, so the values in kExportOutFormats must agree with
  // the enumerators of ExportFormatArg. Without a result from checked_out_format the fallback is
  // returned, and the caller is not told.
  return static_cast<ExportFormatArg>(named ? *named : kExportOutFormats.otherwise);
}

}  // namespace quarnel::cli
