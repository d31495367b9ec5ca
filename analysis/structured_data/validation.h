// Structured-data validation: every JSON-LD node of a page checked against
// the schema type profiles, and the microdata and RDFa type names looked up
// in the known type list. The result is a list of issues (data, never an
// error); the structured-data rules turn it into findings.
//
// Walks keep their own work lists instead of recursing, so a hostile block
// cannot exhaust a page thread's stack; node validation additionally stops
// twelve levels below a top-level node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "core/records/structured_data.h"

namespace quarnel::analysis {

enum class IssueSeverity : std::uint8_t { Error, Warning };

struct SchemaIssue {
  std::string subject;  // the type name under test, or kDocumentSubject
  std::optional<std::string> property;
  std::string message;
  IssueSeverity severity = IssueSeverity::Error;

  friend bool operator==(const SchemaIssue&, const SchemaIssue&) = default;
};

inline constexpr std::string_view kDocumentSubject = "(document)";

// The fixed messages.
inline constexpr std::string_view kInvalidJsonPrefix = "invalid JSON: ";
inline constexpr std::string_view kTopLevelNotObject = "top-level JSON-LD value is not an object";
inline constexpr std::string_view kBadContext = "missing or non-schema.org @context";
inline constexpr std::string_view kNoType = "node has no @type";
inline constexpr std::string_view kUnknownType = "type is not a recognised schema.org type";
inline constexpr std::string_view kRequiredMissing = "required property is missing";
inline constexpr std::string_view kRecommendedMissing = "recommended property is missing";
inline constexpr std::string_view kProductNeedsOffer =
    "Google requires one of offers, review or aggregateRating for product rich results";
inline constexpr std::string_view kRatingNeedsCount = "one of ratingCount or reviewCount is required";
inline constexpr std::string_view kListItemNeedsName =
    "required property is missing (name or item.name)";
inline constexpr std::string_view kBreadcrumbTooShort = "Google expects at least two list items";
inline constexpr std::string_view kHeadlineTooLong = "headline longer than 110 characters";
inline constexpr std::string_view kUnrecognisedProperty = "property is not recognised for this type";
// "`{text}` is not an ISO 8601 date", the member's text as written.
std::string not_a_date_message(std::string_view text);

// Nodes nested deeper than this below their top-level node are not checked.
inline constexpr int kMaxNodeDepth = 12;

// Issues of every JSON-LD block in block order, then warnings for unknown
// microdata type names, then for unknown RDFa type names.
std::vector<SchemaIssue> validate_structured_data(const core::StructuredData& data);

// The issues of one JSON-LD block as stored (a wrapping HTML comment or
// CDATA section is read through, as the parser reads it).
std::vector<SchemaIssue> validate_jsonld_block(std::string_view text);

// Checks `node` (an object) under its own type names, or under `hint` when
// it has none, then its object-valued members as child nodes; appends to
// `issues`. `depth` is 0 for a node at the top of a block.
void validate_schema_node(const core::json::Value& node, std::optional<std::string_view> hint,
                          std::vector<SchemaIssue>& issues, int depth);

// Checks the object-valued members of `node` (and objects in array-valued
// members) as child nodes at depth + 1, each with the hint its member name
// and `parent_profile` give.
void validate_child_nodes(const core::json::Value& node, std::string_view parent_profile,
                          std::vector<SchemaIssue>& issues, int depth);

// The normalised names of a node's "@type": one for a text, one per text
// element of an array, none otherwise.
std::vector<std::string> jsonld_types(const core::json::Value& node);

// Trimmed, then the part after the last '/', '#' or ':' (empty when the
// name ends with one of them).
std::string normalise_type_name(std::string_view name);

bool context_is_schema_org(const core::json::Value& context);

// null is absent; booleans and numbers are present; a text when not blank;
// an array when any element is present; an object when it has a member.
bool value_is_present(const core::json::Value& value);

// The shape test of date properties: YYYY, YYYY-MM, YYYY-MM-DD, or a date,
// 'T' or a space, HH:MM, optional seconds and fraction, then nothing, "Z" or
// a numeric offset. Values are not range-checked.
bool is_iso8601_date_shape(std::string_view text);

}  // namespace quarnel::analysis
