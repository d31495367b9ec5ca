// The text forms of cells and labels in the text formats: the cell text of
// CSV and XML, the spreadsheet formula guard of CSV data fields, the unique
// object keys of JSON, and the element names and character rules of XML.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/table.h"

namespace quarnel::exporting {

// Empty ""; Bool "True"/"False"; Int decimal; Float rounded to 4 decimals
// with trailing zeros and point removed ("-0" is "0"), non-finite "";
// Text unchanged.
std::string cell_text(const Cell& cell);
void append_cell_text(std::string& out, const Cell& cell);

// A data field that a spreadsheet would read as a formula gets one "'" in
// front: a first character of tab, CR, "+", "=" or "@", or a "-" unless the
// whole field is a plain number ("-5", "-.5" and "-1.5e3" stay as they are,
// "-1+1" and "-2+3+cmd|' /C calc'!A0" are guarded).
bool needs_formula_guard(std::string_view field);

// Header labels as object keys: a repeated label gets " (2)", " (3)", ...,
// the first number not yet used by any key so far.
std::vector<std::string> unique_json_keys(const std::vector<std::string>& labels);

// Letters, digits, "-", "." and "_" stay, anything else becomes "_"; a "_"
// goes in front when the name would not start with a letter or "_".
std::string xml_element_name(std::string_view label);
// Removes what XML 1.0 does not allow: controls but tab, LF and CR, and
// U+FFFE and U+FFFF.
std::string strip_xml_invalid_chars(std::string_view text);
// & < > " and ' as entities, and CR as "&#13;" so that it reads back as CR.
void append_escaped_xml(std::string& out, std::string_view text);

}  // namespace quarnel::exporting
