/*
 * Turns one page's structured data into findings, starting with the markup kinds, then either
 * contains or missing, then up to three lists of issue texts. The validator supplies the issues,
 * which are sorted here by message and severity. A list finding is raised only when it has texts.
 */
#include "analysis/structured_data/structured_data_rules.h"

#include <algorithm>

#include "core/text/unicode.h"

namespace quarnel::analysis {

std::string issue_text(const SchemaIssue& issue) {
  std::string out = issue.subject;
  if (issue.property) {
    out += '.';
    out += *issue.property;
  }
  out += ": ";
  out += issue.message;
  return out;
}

std::vector<StructuredDataFinding> structured_data_findings(const core::StructuredData& data) {
  std::vector<StructuredDataFinding> out;
  const bool json_ld = std::any_of(data.json_ld.begin(), data.json_ld.end(), [](const auto& b) {
    return !core::text::trim_white_space(b).empty();
  });
  if (json_ld) out.push_back({kSdJsonLd, {}});
  if (!data.microdata_types.empty()) out.push_back({kSdMicrodata, {}});
  if (!data.rdfa_types.empty()) out.push_back({kSdRdfa, {}});
  // Read before anything but the kinds is in out, so a non-empty out means some kind was found.
  const bool contains = !out.empty() || !data.types.empty() || !data.parse_errors.empty();
  out.push_back({contains ? kSdContains : kSdMissing, {}});

  const std::vector<SchemaIssue> issues = validate_structured_data(data);
  std::vector<std::string> parse_errors = data.parse_errors, errors, warnings;
  for (const SchemaIssue& issue : issues) {
    // Unparsable blocks are told apart by message text alone, so this prefix has to agree with
    // kInvalidJsonPrefix.
    if (issue.message.starts_with("invalid JSON")) {
      parse_errors.push_back(issue.message);
    } else if (issue.severity == IssueSeverity::Error) {
      errors.push_back(issue_text(issue));
    } else {
      warnings.push_back(issue_text(issue));
    }
  }
  if (!parse_errors.empty()) out.push_back({kSdParseErrors, std::move(parse_errors)});
  if (!errors.empty()) out.push_back({kSdValidationErrors, std::move(errors)});
  if (!warnings.empty()) out.push_back({kSdValidationWarnings, std::move(warnings)});
  return out;
}

}  // namespace quarnel::analysis
