// The characters a name typed by a person keeps when it becomes a file name,
// and the one spelling of a text that names one file.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core::text {

// A letter, combining mark or number of any script ("a", "テ", "न्", "٣").
bool is_letter_mark_or_number(char32_t c);

// `utf8` in Unicode normalisation form C; ill-formed input is returned as it
// is. Two spellings of one text (a precomposed "é" or "e" and its accent)
// become one.
std::string to_nfc(std::string_view utf8);

}  // namespace quarnel::core::text
