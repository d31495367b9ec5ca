#include "core/url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>

namespace quarnel::core {
namespace {

const UIDNA* uts46() {
  // ICU's UTS #46 object is immutable once opened, so one instance serves all threads.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                       UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UIDNA* opened = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

// Errors the URL Standard does not treat as failures: it turns off
// VerifyDnsLength (label and name lengths, empty labels) and CheckHyphens.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool needs_uts46(std::string_view domain) {
  size_t start = 0;
  for (size_t i = 0; i <= domain.size(); ++i) {
    if (i == domain.size() || domain[i] == '.') {
      if (starts_with_ace_prefix(domain.substr(start, i - start))) return true;
      start = i + 1;
    } else if (static_cast<unsigned char>(domain[i]) >= 0x80) {
      return true;
    }
  }
  return false;
}

enum class Direction { kToAscii, kToUnicode };

bool run_icu(std::string_view in, Direction dir, std::string& out, uint32_t* errors) {
  const UIDNA* idna = uts46();
  if (!idna || in.size() > INT32_MAX / 4) return false;
  out.resize(in.size() * 4 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t len =
        dir == Direction::kToAscii
            ? uidna_nameToASCII_UTF8(idna, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status)
            : uidna_nameToUnicodeUTF8(idna, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                      static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(len);
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.resize(len);
    *errors = info.errors;
    return true;
  }
  return false;
}

// ICU's time grows with the square of the number of labels, so a huge
// domain goes through it in slices of whole labels. Every check is per label
// except CheckBidi, which applies only when some label in the whole domain is
// right-to-left; two probes per slice recover that: a slice followed by
// ".a-" (an LTR label that fails the Bidi rule) errs iff the slice has RTL
// text, and followed by ".\u05D0" (a fine RTL label) errs iff one of its
// labels fails the rule.
constexpr size_t kSliceBytes = 4096;

bool to_ascii_in_slices(std::string_view domain, std::string& out, uint32_t* errors) {
  bool any_rtl = false, any_bidi_failure = false;
  std::string part, probe;
  out.clear();
  *errors = 0;
  for (size_t start = 0; start <= domain.size();) {
    size_t end = std::min(domain.size(), start + kSliceBytes);
    if (end < domain.size()) {
      size_t dot = domain.find('.', end);
      end = dot == std::string_view::npos ? domain.size() : dot;
    }
    std::string_view slice = domain.substr(start, end - start);
    uint32_t e = 0;
    if (!run_icu(slice, Direction::kToAscii, part, &e)) return false;
    *errors |= e & ~uint32_t(UIDNA_ERROR_BIDI);
    if (start > 0) out.push_back('.');
    out.append(part);
    for (const char* tail : {".a-", ".\xD7\x90"}) {
      std::string input(slice);
      input.append(tail);
      if (!run_icu(input, Direction::kToAscii, probe, &e)) return false;
      if (e & UIDNA_ERROR_BIDI) (tail[1] == 'a' ? any_rtl : any_bidi_failure) = true;
    }
    start = end + 1;
  }
  if (any_rtl && any_bidi_failure) *errors |= UIDNA_ERROR_BIDI;
  return true;
}

}  // namespace

Result<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (!needs_uts46(domain)) {
    out.assign(domain);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  } else {
    uint32_t errors = 0;
    bool ran = domain.size() <= kSliceBytes ? run_icu(domain, Direction::kToAscii, out, &errors)
                                            : to_ascii_in_slices(domain, out, &errors);
    if (!ran || (errors & ~kIgnoredErrors)) return fail(UrlError::kInvalidIdn);
  }
  if (out.empty()) return fail(UrlError::kInvalidIdn);
  return out;
}

std::string domain_to_unicode(std::string_view domain) {
  if (!needs_uts46(domain)) return std::string(domain);
  // Errors are ignored here, so slices of labels need no probes.
  std::string out, part;
  for (size_t start = 0; start <= domain.size();) {
    size_t end = std::min(domain.size(), start + kSliceBytes);
    if (end < domain.size()) {
      size_t dot = domain.find('.', end);
      end = dot == std::string_view::npos ? domain.size() : dot;
    }
    std::string_view slice = domain.substr(start, end - start);
    uint32_t errors = 0;
    if (start > 0) out.push_back('.');
    if (run_icu(slice, Direction::kToUnicode, part, &errors))
      out.append(part);
    else
      out.append(slice);
    start = end + 1;
  }
  return out;
}

}  // namespace quarnel::core
