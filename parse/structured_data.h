// Structured-data types: short names of schema types, the "@type" members of
// a parsed JSON-LD block, and the JSON text inside a JSON-LD script block.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"

namespace quarnel::parse {

// "https://schema.org/Product/", "schema:Product" and "Product" give
// "Product"; surrounding white space is dropped first.
std::string short_type_name(std::string_view type);

// Short names of every "@type" met in a depth-first walk with an explicit
// stack (so members are visited last to first); "@context" is not searched.
std::vector<std::string> collect_json_ld_types(const core::json::Value& value);

// The JSON text of a JSON-LD script block: trimmed, then a wrapping HTML
// comment ("<!--" ... "-->") and a wrapping script CDATA section
// ("//<![CDATA[" ... "//]]>") dropped, each cut followed by a trim. Every
// reader of stored blocks goes through this, so a block reads alike in the
// parser, the validation and the content dates.
std::string_view clean_json_ld(std::string_view block);

// A block that the page's cut at its size broke off: it ends with the cut
// mark (core::kExtractionCutMark) and is no JSON to judge.
bool is_cut_json_ld(std::string_view block);

void push_unique(std::vector<std::string>& list, std::string_view text);

}  // namespace quarnel::parse
