// The source view of a stored page: re-indented HTML, one tag a line, and
// that text cut into lines with highlight spans. Both work on the text as
// characters and markup patterns, build no tree, decode no entities and
// accept any input, broken markup included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::parse {

enum class SpanKind : std::uint8_t {
  tag = 0,              // "<name", "</name", ">", "/>" and whole "<!" / "<?" constructs
  attribute_name = 1,
  attribute_value = 2,  // quotes included
  comment = 3,
};

struct HighlightSpan {
  std::size_t start = 0;  // byte offsets into HighlightedLine::text, end exclusive
  std::size_t end = 0;
  SpanKind kind = SpanKind::tag;

  friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

struct HighlightedLine {
  std::string text;  // without the leading spaces; long words get U+200B breaks
  std::vector<HighlightSpan> spans;  // in text order
  std::size_t indent = 0;  // leading spaces removed

  friend bool operator==(const HighlightedLine&, const HighlightedLine&) = default;
};

// One tag a line, two spaces an indent level (at most 40 levels); an element
// holding only a short text stays on one line; script and style contents
// keep their own relative indentation; pre and textarea stay as written.
// Inputs over 2,000,000 bytes come back unchanged.
std::string pretty_print_html(std::string_view html);

// The lines of `text` (N line feeds give N + 1 lines) with their spans.
std::vector<HighlightedLine> highlight_html_lines(std::string_view text);

// Appends `tag` at `depth` to `lines`: one line when it fits in 100 bytes
// with its indent, else the name on one line and each attribute on its own,
// the last followed by the closing ">" or "/>".
void format_tag_lines(std::string_view tag, std::size_t depth, std::vector<std::string>& lines);

}  // namespace quarnel::parse
