/*
 * Converts between form-encoded text and an ordered list of name and value pairs, in which
 * repeated names stay separate entries.
 */
#include "core/url/form_urlencoded.h"

#include "core/url/percent_encode.h"

namespace quarnel::core {
namespace {

// Plus signs are replaced before decoding so that an escaped one survives: "a+b%2B" becomes "a
// b+".
std::string decode_part(std::string_view s) {
  std::string plus_as_space(s);
  for (char& c : plus_as_space)
    if (c == '+') c = ' ';
  return percent_decode_to_utf8(plus_as_space);
}

}  // namespace

FormFields parse_form_urlencoded(std::string_view input) {
  FormFields fields;
  size_t start = 0;
  while (start <= input.size()) {
    size_t amp = input.find('&', start);
    if (amp == std::string_view::npos) amp = input.size();
    std::string_view sequence = input.substr(start, amp - start);
    if (!sequence.empty()) {
      size_t eq = sequence.find('=');
      // Without "=", eq is npos and the whole sequence becomes the name; "a=b=c" gives "a" and
      // "b=c".
      std::string_view name = sequence.substr(0, eq);
      std::string_view value =
          eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      fields.emplace_back(decode_part(name), decode_part(value));
    }
    start = amp + 1;
  }
  return fields;
}

std::string serialize_form_urlencoded(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Every field writes at least its "=", so `out` is non-empty from the second field on, even
    // after an empty pair.
    if (!out.empty()) out.push_back('&');
    percent_encode_append(name, EncodeSet::kFormUrlencoded, out, /*space_as_plus=*/true);
    out.push_back('=');
    percent_encode_append(value, EncodeSet::kFormUrlencoded, out, /*space_as_plus=*/true);
  }
  return out;
}

}  // namespace quarnel::core
