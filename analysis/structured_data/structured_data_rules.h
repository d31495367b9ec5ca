// The structured-data rule group of the on-page pass: which kinds of markup
// a page carries, and the validation issues as the three list findings
// (parse errors, validation errors, validation warnings).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/structured_data/validation.h"
#include "core/records/structured_data.h"

namespace quarnel::analysis {

// The structured-data finding ids of the catalogue.
inline constexpr std::string_view kSdJsonLd = "structured_data.json_ld";
inline constexpr std::string_view kSdMicrodata = "structured_data.microdata";
inline constexpr std::string_view kSdRdfa = "structured_data.rdfa";
inline constexpr std::string_view kSdContains = "structured_data.contains";
inline constexpr std::string_view kSdMissing = "structured_data.missing";
inline constexpr std::string_view kSdParseErrors = "structured_data.parse_errors";
inline constexpr std::string_view kSdValidationErrors = "structured_data.validation_errors";
inline constexpr std::string_view kSdValidationWarnings = "structured_data.validation_warnings";

// One finding of the group: its id and, for a list finding, the texts its
// detail summarises (empty: no detail).
struct StructuredDataFinding {
  std::string_view id;
  std::vector<std::string> detail_texts;
  friend bool operator==(const StructuredDataFinding&, const StructuredDataFinding&) = default;
};

// The group's findings for one page, in raise order.
std::vector<StructuredDataFinding> structured_data_findings(const core::StructuredData& data);

// "Subject: message", or "Subject.property: message" when the issue names a
// property.
std::string issue_text(const SchemaIssue& issue);

}  // namespace quarnel::analysis
