// Any text re-indents and highlights without crashing, and every span lies
// inside its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parse/pretty_print.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string pretty = quarnel::parse::pretty_print_html(input);
  // The raw input and its re-indented form both go through the highlighter, so it also meets the
  // printer's own line breaks and indents.
  for (const std::string_view text : {input, std::string_view(pretty)}) {
    for (const auto& line : quarnel::parse::highlight_html_lines(text)) {
      std::size_t last = 0;
      for (const auto& span : line.spans) {
        // Spans must be non-empty, in text order and disjoint; touching ones pass, since a start
        // equal to the previous end is allowed.
        if (span.start < last || span.end <= span.start || span.end > line.text.size()) std::abort();
        last = span.end;
      }
    }
  }
  return 0;
}
