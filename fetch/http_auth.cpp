/*
 * Builds the Authorization values for HTTP Basic and Digest. For Digest, parse_digest_challenge
 * splits the server's text with parse_params and fills a DigestChallenge; digest_authorization
 * then hashes the credentials with it and writes the header value. The challenge carries state
 * between answers, since its nonce count rises with each one, so the same object has to be kept
 * for as long as its nonce is used.
 */
#include "fetch/http_auth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <vector>

#include "core/text/ascii.h"
#include "fetch/header_text.h"

namespace quarnel::fetch {

namespace {

std::string hex(const unsigned char* data, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

// The length comes from the digest itself: MD5 gives 16 bytes and so 32 hex digits, the other two
// give 32 bytes and 64 digits.
std::string hash_hex(DigestAlgorithm algorithm, std::string_view text) {
  const EVP_MD* md = algorithm == DigestAlgorithm::md5      ? EVP_md5()
                     : algorithm == DigestAlgorithm::sha256 ? EVP_sha256()
                                                            : EVP_sha512_256();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), out, &len, md, nullptr);
  return hex(out, len);
}

// RFC 7230 quoted-string content, escaping '"' and '\'.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// auth-param list: name=token or name="quoted", separated by commas.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_params(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && is_space(s[i])) ++i;
  };
  // Each round reads one pair. Runs of commas are skipped first, so empty list elements and a
  // trailing comma are accepted, and an empty text yields an empty list rather than a failure.
  while (true) {
    skip_space();
    while (i < s.size() && s[i] == ',') {
      ++i;
      skip_space();
    }
    if (i >= s.size()) break;
    size_t name_start = i;
    while (i < s.size() && s[i] != '=' && s[i] != ',' && !is_space(s[i])) ++i;
    std::string name = core::text::ascii_lower(s.substr(name_start, i - name_start));
    skip_space();
    // One word without '=' refuses the whole list, not just that element.
    if (i >= s.size() || s[i] != '=' || name.empty()) return std::nullopt;
    ++i;
    skip_space();
    std::string value;
    if (i < s.size() && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char c = s[i++];
        // The byte after a backslash is taken as it stands, so an escaped quote does not end the
        // value.
        if (c == '\\' && i < s.size()) {
          value.push_back(s[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value.push_back(c);
        }
      }
      if (!closed) return std::nullopt;
    } else {
      size_t start = i;
      while (i < s.size() && s[i] != ',' && !is_space(s[i])) ++i;
      value = std::string(s.substr(start, i - start));
    }
    out.emplace_back(std::move(name), std::move(value));
    skip_space();
    // Only a comma or the end may follow a value. This catches a quote closed too early, where
    // more text comes straight after it.
    if (i < s.size() && s[i] != ',') return std::nullopt;
  }
  return out;
}

bool needs_ext_value(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return true;
  }
  return false;
}

// RFC 8187 ext-value: UTF-8''percent-encoded.
std::string ext_value(std::string_view s) {
  std::string out = "UTF-8''";
  for (unsigned char c : s) {
    // Setting bit 0x20 folds upper-case letters onto lower-case ones. Bytes from 0x80 up stay
    // above 'z' and are percent-encoded, so the two bytes C3 A4 become %C3%A4.
    bool attr_char = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
                     std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) !=
                         std::string_view::npos;
    if (attr_char) {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for '%', two hex digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Without the cast, a byte of 0x80 or more could be negative where char is signed, and its sign
  // bits would spoil the other bytes when combined.
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes become four 6-bit indexes: "abc" is 0x616263, which splits into 24, 22, 9 and
    // 35, giving "YWJj".
    unsigned v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes left over are padded with zero bits, and '=' stands for each missing byte:
    // "ab" gives 24, 22, 8 and one '=', so "YWI=".
    unsigned v = b(i) << 16 | (rest == 2 ? b(i + 1) << 8 : 0);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string basic_authorization(std::string_view username, std::string_view password) {
  std::string pair(username);
  pair += ':';
  pair += password;
  return "Basic " + base64_encode(pair);
}

std::optional<DigestChallenge> parse_digest_challenge(std::string_view text) {
  auto params = parse_params(text);
  if (!params) return std::nullopt;
  DigestChallenge c;
  // A flag rather than a test for an empty string, so a nonce that is present but empty still
  // counts. Unknown parameters are ignored, and a repeated realm or nonce takes the last value.
  bool have_nonce = false;
  for (auto& [name, value] : *params) {
    if (name == "realm") {
      c.realm = value;
    } else if (name == "nonce") {
      c.nonce = value;
      have_nonce = true;
    } else if (name == "opaque") {
      c.opaque = value;
    } else if (name == "algorithm") {
      c.algorithm_name = value;
      std::string a = core::text::ascii_lower(value);
      // The suffix is cut before the name is compared: "sha-512-256-sess" becomes "sha-512-256"
      // with session set. A bare "-sess" is left whole and refused below.
      if (a.size() > 5 && a.ends_with("-sess")) {
        c.session = true;
        a.resize(a.size() - 5);
      }
      if (a == "md5") c.algorithm = DigestAlgorithm::md5;
      else if (a == "sha-256") c.algorithm = DigestAlgorithm::sha256;
      else if (a == "sha-512-256") c.algorithm = DigestAlgorithm::sha512_256;
      else return std::nullopt;
    } else if (name == "qop") {
      size_t pos = 0;
      // For "auth, auth-int" the passes start at 0 and 5; the next position, 15, is past the
      // length of 14 and ends the loop.
      while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos) comma = value.size();
        std::string q = core::text::ascii_lower(trim_http_space(
            std::string_view(value).substr(pos, comma - pos)));
        if (q == "auth") c.qop_auth = true;
        if (q == "auth-int") c.qop_auth_int = true;
        pos = comma + 1;
      }
    } else if (name == "userhash") {
      c.userhash = core::text::ascii_lower(value) == "true";
    }
  }
  if (!have_nonce) return std::nullopt;
  return c;
}

core::Result<std::string, std::string> digest_authorization(DigestChallenge& c,
                                                            std::string_view method,
                                                            std::string_view uri,
                                                            std::string_view username,
                                                            std::string_view password,
                                                            std::string cnonce) {
  bool use_qop = c.qop_auth || c.qop_auth_int;
  // The session key mixes in the client nonce, which is sent only along with qop; without it the
  // server could not repeat the calculation.
  if (c.session && !use_qop) return core::fail(std::string("session digest without qop"));
  if (cnonce.empty()) {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) return core::fail(std::string("no random bytes"));
    cnonce = hex(raw, sizeof raw);
  }
  // Refused rather than wrapped to zero, which would repeat counts already used with this nonce.
  // All failure returns come before the increment, so a failed call uses up no count.
  if (c.nonce_count == UINT32_MAX) return core::fail(std::string("nonce count exhausted"));
  ++c.nonce_count;
  char nc[9];
  std::snprintf(nc, sizeof nc, "%08x", c.nonce_count);

  auto H = [&](std::string_view s) { return hash_hex(c.algorithm, s); };
  std::string user = std::string(username);
  std::string ha1 = H(user + ":" + c.realm + ":" + std::string(password));
  // This has to be the same client nonce that goes into the response and the header below, so it
  // is settled before any hashing.
  if (c.session) ha1 = H(ha1 + ":" + c.nonce + ":" + cnonce);
  // Without a body, auth-int protects the empty entity.
  std::string qop = c.qop_auth ? "auth" : "auth-int";
  std::string a2 = std::string(method) + ":" + std::string(uri);
  if (use_qop && qop == "auth-int") a2 += ":" + H("");
  std::string ha2 = H(a2);
  std::string response = use_qop ? H(ha1 + ":" + c.nonce + ":" + nc + ":" + cnonce + ":" + qop +
                                     ":" + ha2)
                                 : H(ha1 + ":" + c.nonce + ":" + ha2);

  std::string out = "Digest ";
  // The hashed name is tested first because it is plain hex and needs no extended encoding,
  // whatever the user name contains. The hash in ha1 still uses the real name.
  if (c.userhash) {
    out += "username=" + quoted(H(user + ":" + c.realm));
  } else if (needs_ext_value(user)) {
    out += "username*=" + ext_value(user);
  } else {
    out += "username=" + quoted(user);
  }
  out += ", realm=" + quoted(c.realm);
  out += ", nonce=" + quoted(c.nonce);
  // The same text as hashed into a2; if the two differed, the server's result would not match.
  out += ", uri=" + quoted(uri);
  if (!c.algorithm_name.empty()) out += ", algorithm=" + c.algorithm_name;
  out += ", response=" + quoted(response);
  // An opaque value that was sent empty is still returned; one that was not sent is left out.
  if (c.opaque) out += ", opaque=" + quoted(*c.opaque);
  if (use_qop) {
    out += ", qop=" + qop;
    out += ", nc=";
    out += nc;
    out += ", cnonce=" + quoted(cnonce);
  }
  if (c.userhash) out += ", userhash=true";
  return out;
}

}  // namespace quarnel::fetch
