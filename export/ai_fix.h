// The AI-fix package: a ZIP archive for an AI coding assistant holding an
// instructions file that lists every finding of the crawl by type and impact,
// and one CSV per finding with its affected URLs (after the crawl's exclusion
// patterns), one row per URL. The same Markdown list of findings makes the
// per-page prompt of the desktop program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "export/exclusion_matcher.h"
#include "export/export_crawl.h"
#include "store/crawl_access.h"

namespace quarnel::exporting {

inline constexpr std::string_view kAiFixInstructionsEntry = "AI-FIX-INSTRUCTIONS.md";

struct FindingGroup {
  std::string id;
  std::string title;
  std::string description;
  std::string fix;
  std::optional<std::string> detail;    // the per-page prompt only
  std::optional<std::string> csv_name;  // the package only
  std::uint64_t url_count = 0;
  std::uint8_t kind = 0;    // 0 error, 1 notice, 2 improvement
  std::uint8_t impact = 0;  // 0 low, 1 medium, 2 high
  friend bool operator==(const FindingGroup&, const FindingGroup&) = default;
};

enum class AiFixMode : std::uint8_t { package, page };

// Kind ascending, impact descending, URL count descending, id ascending.
void sort_finding_groups(std::vector<FindingGroup>& groups);

// "findings/" + the position with at least three digits + "-" + the id with
// every character but ASCII letters, digits, "_" and "-" made "-" (trimmed
// of "-") + ".csv".
std::string ai_fix_csv_name(std::size_t position, std::string_view id);

std::string render_ai_fix_findings(const std::vector<FindingGroup>& groups, AiFixMode mode);
std::string ai_fix_readme(const std::vector<FindingGroup>& groups);
std::string ai_fix_instructions(std::string_view page_url, const std::vector<FindingGroup>& groups);

// The package's groups: catalogue findings in catalogue order, then plug-in
// findings, each with its URL count after exclusions; sorted and numbered.
core::Result<std::vector<FindingGroup>, core::CoreError> ai_fix_groups(ExportCrawl& crawl,
                                                                      const ExclusionMatcher& matcher);

// The finding's CSV ("URL", "Finding ID", "Detail"), one record per URL that
// the matcher keeps, its distinct non-blank details joined with "; ";
// appended to `out` page by page through `flush` (called with the bytes so
// far). Gives the number of records.
core::Result<std::uint64_t, core::CoreError> write_finding_csv(
    store::CrawlAccess& crawl, const std::string& id, const ExclusionMatcher& matcher,
    const std::function<core::Result<void, core::CoreError>(std::string_view bytes)>& write);

struct AiFixPackage {
  std::vector<std::filesystem::path> files;  // the package path alone
  std::uint64_t findings = 0;
  std::uint64_t rows = 0;  // records of all finding CSVs
  friend bool operator==(const AiFixPackage&, const AiFixPackage&) = default;
};

// The blocking body of the service's package export. The finding CSVs are
// written into a private temporary folder (mode 0700, files created
// exclusively) and removed with it; the archive replaces `path` only once
// complete. Errors: the plug-in store's, the pattern compiler's, the crawl
// file's, Io for files and folders, Other for the archive.
core::Result<AiFixPackage, core::CoreError> export_ai_fix_bundle(ExportCrawl& crawl,
                                                                 const std::filesystem::path& path);

}  // namespace quarnel::exporting
