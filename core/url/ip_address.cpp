/*
 * Converts IPv4 and IPv6 addresses between the text found in URL hosts and their numeric form. The
 * IPv4 side splits the text at its dots and reads the parts through one number reader, which
 * ends_in_a_number also falls back on. The IPv6 side walks the text once, filling 16-bit groups,
 * and then moves the groups written after "::" to the end. The parsers report failure as nullopt;
 * the append functions add to the caller's string and keep what it already holds.
 */
#include "core/url/ip_address.h"

#include <charconv>

#include "core/text/ascii.h"

namespace quarnel::core {
namespace {

// Values above 2^32 are clamped there: any such part already fails.
constexpr uint64_t kTooBig = uint64_t(1) << 33;

// Reads one IPv4 part. An empty part fails, but a bare "0x" reads as 0, because the empty check
// runs before the prefix is taken off.
std::optional<uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    // A lone "0" stays decimal. "010" reads as 8, and "08" fails because the digit 8 is not below
    // the radix.
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : s) {
    int d = radix == 16 ? text::hex_digit_value(c) : (text::is_ascii_digit(c) ? c - '0' : -1);
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * radix + d;
    // Clamping in each round keeps the next multiplication within 64 bits (2^33 * 16 + 15), so a
    // long input cannot wrap round to a small value.
    if (value > kTooBig) value = kTooBig;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits &= text::is_ascii_digit(c);
  // Digits alone are enough, even where the number reader would refuse them: "08" gives true here,
  // while parse_ipv4 fails on it.
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  uint64_t numbers[4];
  int count = 0;
  size_t start = 0;
  while (true) {
    size_t dot = input.find('.', start);
    std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::nullopt;
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (int i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills the bytes the earlier ones leave. With 2 parts the limit is 2^24, so
  // "1.65535" passes and gives 1.0.255.255.
  if (numbers[count - 1] >= (uint64_t(1) << (8 * (5 - count)))) return std::nullopt;
  uint64_t address = numbers[count - 1];
  for (int i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::optional<Ipv6Address> parse_ipv6(std::string_view in) {
  Ipv6Address address{};
  int group = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = in.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" itself takes up one group; compress is the index of the first group after it.
    compress = ++group;
  }
  while (at(p) != -1) {
    if (group == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++group;
      continue;
    }
    int value = 0, length = 0;
    while (length < 4 && at(p) != -1 && text::hex_digit_value(char(at(p))) >= 0) {
      value = value * 16 + text::hex_digit_value(char(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex are really the first decimal octet, so go back and read them
      // again.
      p -= length;
      if (group > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int octet = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at(p) == -1 || !text::is_ascii_digit(char(at(p)))) return std::nullopt;
        while (at(p) != -1 && text::is_ascii_digit(char(at(p)))) {
          int number = at(p) - '0';
          if (octet == -1)
            octet = number;
          else if (octet == 0)
            return std::nullopt;
          else
            octet = octet * 10 + number;
          if (octet > 255) return std::nullopt;
          ++p;
        }
        // Two octets share a group: 192, then 168, gives 192 * 256 + 168 = 0xC0A8.
        address[group] = static_cast<uint16_t>(address[group] * 0x100 + octet);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++group;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[group] = static_cast<uint16_t>(value);
    ++group;
  }
  if (compress != -1) {
    // For "1::2", group is 3 and compress is 2, so one swap moves the 2 from index 2 to index 7
    // and leaves zeros between.
    int swaps = group - compress;
    group = 7;
    while (group != 0 && swaps > 0) {
      std::swap(address[group], address[compress + swaps - 1]);
      --group;
      --swaps;
    }
  } else if (group != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv4(uint32_t address, std::string& out) {
  char buf[16];
  char* p = buf;
  for (int i = 3; i >= 0; --i) {
    p = std::to_chars(p, buf + sizeof buf, (address >> (8 * i)) & 0xFF).ptr;
    if (i) *p++ = '.';
  }
  out.append(buf, p - buf);
}

void append_ipv6(const Ipv6Address& a, std::string& out) {
  // The first longest run of zero groups, if longer than one, is compressed.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  char buf[48];
  char* p = buf;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      *p++ = ':';
      // The group before the run has already written one colon, so only a run at the start needs
      // two.
      if (i == 0) *p++ = ':';
      i += best_len - 1;
      continue;
    }
    p = std::to_chars(p, buf + sizeof buf, a[i], 16).ptr;
    if (i != 7) *p++ = ':';
  }
  out.append(buf, p - buf);
}

}  // namespace quarnel::core
