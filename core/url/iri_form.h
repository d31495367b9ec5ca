// The form in which a person reads an address: its IRI form. The stored,
// compared and exported URL stays the exact serialised one; only what is
// shown (and what a search or a sort by address reads) is this form.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core {

// `url` with each percent-encoded UTF-8 sequence of a character that reads
// safely decoded ("/%E3%83%86" -> "/テ") and each Punycode host label in
// Unicode ("xn--bcher-kva.de" -> "bücher.de") where it cannot pass for
// another name (no script mixed beyond what one language writes, no
// look-alike of an ASCII name such as a Cyrillic "аpple"; those keep their
// "xn--" form). What stays encoded: every ASCII byte
// ("%20", "%2F", "%25" keep the address's meaning), bytes that are not UTF-8,
// and characters that would hide or disguise what the address says
// (controls, direction and other format characters, spaces and separators,
// unassigned and private-use code points). A text without "%" or "xn--" is
// returned as it is.
std::string iri_form(std::string_view url);

// Whether iri_form could change `url`: it holds a "%" or an "xn--".
bool may_have_iri_form(std::string_view url);

}  // namespace quarnel::core
