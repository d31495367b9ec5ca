// File names made from labels and other texts: every character but Unicode
// letters and digits and a few chosen marks becomes "_", so that a name never
// holds a folder separator or a character some file system refuses, while
// letter case and accented or non-Latin letters are kept.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::exporting {

// `text` with every character that is neither a Unicode letter or digit
// (alphabetic, or a decimal, letter or other number) nor one of the ASCII
// marks in `kept` replaced by "_".
std::string replace_unsafe_name_chars(std::string_view text, std::string_view kept);

// A label made a file name: only letters, digits and "-" stay, each run of
// "_" left by the others becomes one, and "_" is stripped at both ends.
// "HTTP status" gives HTTP_status, "Internal-internal.html"
// Internal-internal_html.
std::string sanitize_file_name(std::string_view text);

}  // namespace quarnel::exporting
