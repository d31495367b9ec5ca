// The URL Standard's basic URL parser, state by state. Comments name the
// standard's states; the code walks UTF-8 bytes, which is equivalent because
// every code point the states test for is ASCII.
#include "core/encoding/utf8.h"
#include "core/url/percent_encode.h"
#include "core/url/url.h"
#include "core/url/url_record.h"

namespace quarnel::core::url_internal {
namespace {

// States of the loop in Parser::run. Many hand over by moving p back, so that the next state sees
// the same byte again; kPath, kOpaquePath, kQuery and kFragment take a whole run of bytes in one
// round.
enum class St : uint8_t {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Stands for one more position after the last byte, where states finish their work. No input byte
// equals it, since at() gives bytes as 0 to 255.
constexpr int kEof = -1;

inline bool is_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
inline char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Two code points, an ASCII letter then ":" or "|".
inline bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
inline bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}
// The pair must end the text or be followed by a delimiter: "C:/x" and "C|" match, "C:x" does not.
inline bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// An escaped dot counts as a dot, with either case of the hex letter: "%2e" and "%2E" both match.
inline bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}
inline bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && s[1] == '%' && s[2] == '2' && (s[3] | 0x20) == 'e') ||
             (s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '.');
    case 6:
      return s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '%' && s[4] == '2' &&
             (s[5] | 0x20) == 'e';
  }
  return false;
}

// Appends in[begin, end) to out, percent-encoding bytes in `set`.
inline void append_encoded(std::string_view in, size_t begin, size_t end, EncodeSet set,
                           std::string& out) {
  percent_encode_append(in.substr(begin, end - begin), set, out);
}

}  // namespace

// One parse over one input. It holds a view, a pointer and a reference, so the input, the base and
// the record must outlive run(). The base may be null. The states write to the record as they go,
// so after a failure it can hold part of a URL.
class Parser {
 public:
  Parser(std::string_view input, const Url* base, UrlRecord& url, State override)
      : in_(input), base_(base), url_(url), override_(override) {}

  Result<void, UrlError> run();

 private:
  // Positions out of range, negative ones too, read as kEof. The cast to unsigned keeps byte 0xFF
  // from becoming -1, which would look like the end of the input.
  int at(ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i])
                                                         : kEof;
  }
  std::string_view rest(ptrdiff_t i) const {
    return static_cast<size_t>(i) < in_.size() ? in_.substr(i) : std::string_view();
  }
  bool special() const { return is_special(url_.scheme_type); }

  // Base accessors.
  std::string_view base_path() const { return base_->pathname(); }
  void copy_base_authority() {
    url_.username.assign(base_->username());
    url_.password.assign(base_->password());
    url_.host_type = base_->host_type_;
    url_.host.assign(base_->hostname());
    url_.port = base_->port_;
  }
  void copy_base_query() {
    url_.has_query = base_->has_query();
    url_.query.assign(base_->query());
  }

  // Drops the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes empty. A file
  // path that is just a drive, such as "/C:", stays as it is, so ".." cannot climb above the
  // drive.
  void shorten_path() {
    std::string& path = url_.path;
    if (url_.scheme_type == SchemeType::kFile && path.size() == 3 && path[0] == '/' &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1)))
      return;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }

  // A setter's URL keeps its host unless the new one parses; a full parse
  // has no host yet and writes it in place.
  Result<void, UrlError> set_host(std::string_view input, bool special) {
    if (override_ == State::kNone) {
      url_.host.clear();
      auto type = parse_host(input, special, url_.host);
      if (!type.ok()) return fail(type.error());
      url_.host_type = *type;
      return {};
    }
    std::string host;
    auto type = parse_host(input, special, host);
    if (!type.ok()) return fail(type.error());
    url_.host = std::move(host);
    url_.host_type = *type;
    return {};
  }

  // The slash belongs to the segment it opens: segment_start_ is the slash's offset, and the
  // segment's text begins one byte later. kPath relies on this having run before it reads a
  // segment.
  void open_segment() {
    segment_start_ = url_.path.size();
    url_.path.push_back('/');
  }
  void enter_path() {
    state_ = St::kPath;
    open_segment();
  }

  std::string_view in_;
  const Url* base_;
  UrlRecord& url_;
  State override_;
  St state_ = St::kSchemeStart;
  // Offset in url_.path of the slash that opened the current segment. 0 means the first segment,
  // the one place where kPath looks for a drive letter.
  size_t segment_start_ = 0;
};

// Runs the state machine from the state the override picks, or from the scheme when there is none.
// With an override, some changes that cannot apply return success and leave the record as it was,
// so success does not prove that anything changed.
Result<void, UrlError> Parser::run() {
  const bool has_override = override_ != State::kNone;
  switch (override_) {
    case State::kNone:
    case State::kSchemeStart:
      state_ = St::kSchemeStart;
      break;
    case State::kHost:
    case State::kHostname:
      state_ = St::kHost;
      break;
    case State::kPort:
      state_ = St::kPort;
      break;
    case State::kPathStart:
      state_ = St::kPathStart;
      break;
    case State::kQuery:
      state_ = St::kQuery;
      break;
    case State::kFragment:
      state_ = St::kFragment;
      break;
  }

  const ptrdiff_t n = static_cast<ptrdiff_t>(in_.size());
  ptrdiff_t buf = 0;  // start of the standard's "buffer", a slice of the input
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  for (ptrdiff_t p = 0;; ++p) {
    int c = at(p);
    switch (state_) {
      case St::kSchemeStart:
        if (is_alpha(c)) {
          buf = p;
          state_ = St::kScheme;
        } else if (!has_override) {
          state_ = St::kNoScheme;
          --p;
        } else {
          return fail(UrlError::kInvalidScheme);
        }
        break;

      case St::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          break;
        } else if (c == ':') {
          std::string scheme(in_.substr(buf, p - buf));
          for (char& ch : scheme) ch = lower(ch);
          SchemeType type = scheme_type(scheme);
          // A setter may not cross between special and other schemes, give "file" to a URL with
          // credentials or a port, or change the scheme of a file URL whose host is empty. These
          // checks come before the first write.
          if (has_override) {
            if (is_special(url_.scheme_type) != is_special(type)) return {};
            if ((url_.has_credentials() || url_.port != -1) && type == SchemeType::kFile) return {};
            if (url_.scheme_type == SchemeType::kFile && url_.host_type == HostType::kEmpty)
              return {};
          }
          url_.scheme = std::move(scheme);
          url_.scheme_type = type;
          if (has_override) {
            // When http with port 443 becomes https, the port is now the default and is stored as
            // -1.
            if (url_.port == default_port(type)) url_.port = -1;
            return {};
          }
          if (type == SchemeType::kFile) {
            state_ = St::kFile;
          } else if (is_special(type) && base_ && base_->scheme_type_ == type) {
            state_ = St::kSpecialRelativeOrAuthority;
          } else if (is_special(type)) {
            state_ = St::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state_ = St::kPathOrAuthority;
            ++p;
          } else {
            url_.opaque_path = true;
            url_.path.clear();
            state_ = St::kOpaquePath;
          }
        } else if (!has_override) {
          state_ = St::kNoScheme;
          // No scheme after all, as in "a/b": start over at the first byte, which the loop's ++p
          // reaches from -1.
          p = -1;
        } else {
          return fail(UrlError::kInvalidScheme);
        }
        break;

      case St::kNoScheme:
        if (!base_) return fail(UrlError::kRelativeWithoutBase);
        // Against an opaque base such as "mailto:x" just a fragment can be resolved: "#top" keeps
        // the base's path and query.
        if (base_->opaque_path_) {
          if (c != '#') return fail(UrlError::kOpaqueBase);
          url_.scheme.assign(base_->scheme());
          url_.scheme_type = base_->scheme_type_;
          url_.opaque_path = true;
          url_.path.assign(base_path());
          copy_base_query();
          url_.has_fragment = true;
          url_.fragment.clear();
          state_ = St::kFragment;
        } else if (base_->scheme_type_ != SchemeType::kFile) {
          state_ = St::kRelative;
          --p;
        } else {
          state_ = St::kFile;
          --p;
        }
        break;

      case St::kSpecialRelativeOrAuthority:
        // With a base of the same scheme, "http:x" and "http:/x" are relative references; it takes
        // two slashes to name a new host.
        if (c == '/' && at(p + 1) == '/') {
          state_ = St::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state_ = St::kRelative;
          --p;
        }
        break;

      case St::kPathOrAuthority:
        if (c == '/') {
          state_ = St::kAuthority;
          buf = p + 1;
        } else {
          state_ = St::kPath;
          --p;
          // The slash after the scheme was already consumed, and open_segment writes it to the
          // path: "x:/a" gets the path "/a".
          open_segment();
        }
        break;

      case St::kRelative:
        url_.scheme.assign(base_->scheme());
        url_.scheme_type = base_->scheme_type_;
        if (c == '/' || (special() && c == '\\')) {
          state_ = St::kRelativeSlash;
        } else {
          // Start from the base's authority, path and query. If the input ends here, that is the
          // result, so an empty reference keeps the base's query but not its fragment.
          copy_base_authority();
          url_.path.assign(base_path());
          copy_base_query();
          if (c == '?') {
            url_.has_query = true;
            url_.query.clear();
            state_ = St::kQuery;
          } else if (c == '#') {
            url_.has_fragment = true;
            url_.fragment.clear();
            state_ = St::kFragment;
          } else if (c != kEof) {
            // A new path drops the base's query and replaces its last segment: "c" against
            // "/a/b?q" gives "/a/c".
            url_.has_query = false;
            url_.query.clear();
            shorten_path();
            enter_path();
            --p;
          }
        }
        break;

      case St::kRelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = St::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = St::kAuthority;
          buf = p + 1;
        } else {
          copy_base_authority();
          enter_path();
          --p;
        }
        break;

      case St::kSpecialAuthoritySlashes:
        if (c == '/' && at(p + 1) == '/') {
          state_ = St::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state_ = St::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case St::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = St::kAuthority;
          buf = p;
          --p;
        }
        break;

      case St::kAuthority:
        if (c == '@') {
          // The last "@" ends the user information. An earlier one belongs to it and is written as
          // "%40" once the next "@" is met: "a@b@host" gives the user name "a%40b".
          std::string& first = password_token_seen ? url_.password : url_.username;
          if (at_sign_seen) first.append("%40");
          at_sign_seen = true;
          // Split the buffer at its first ':' unless a password already began.
          ptrdiff_t colon = p;
          if (!password_token_seen) {
            for (ptrdiff_t i = buf; i < p; ++i)
              if (in_[i] == ':') {
                colon = i;
                break;
              }
          }
          if (!password_token_seen) {
            append_encoded(in_, buf, colon, EncodeSet::kUserinfo, url_.username);
            if (colon < p) {
              // From here on, later pieces go to the password whole: in "a:b@c:d@host" the second
              // colon no longer splits anything.
              password_token_seen = true;
              append_encoded(in_, colon + 1, p, EncodeSet::kUserinfo, url_.password);
            }
          } else {
            append_encoded(in_, buf, p, EncodeSet::kUserinfo, url_.password);
          }
          buf = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buf == p) return fail(UrlError::kEmptyHost);
          // Go back to the start of the buffer, so that kHost reads the text after the last "@",
          // or the whole authority if there was none. Before this point "a:80" could be a host and
          // port or a name and password.
          p = buf - 1;
          state_ = St::kHost;
        }
        break;

      case St::kHost:
        if (has_override && url_.scheme_type == SchemeType::kFile) {
          --p;
          buf = p + 1;
          state_ = St::kFileHost;
        } else if (c == ':' && !inside_brackets) {
          if (buf == p) return fail(UrlError::kEmptyHost);
          // The hostname setter takes no port, while State::kHost goes on and reads one.
          if (override_ == State::kHostname) return fail(UrlError::kInvalidPort);
          auto host = set_host(in_.substr(buf, p - buf), special());
          if (!host.ok()) return host;
          buf = p + 1;
          state_ = St::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p;
          // p has stepped back, so the buffer now runs from buf up to and including p, and buf ==
          // p + 1 means it is empty. A special URL cannot do without a host here.
          if (special() && buf == p + 1) return fail(UrlError::kEmptyHost);
          // A setter cannot empty the host of a URL that has credentials or a port; the host
          // stays.
          if (has_override && buf == p + 1 && (url_.has_credentials() || url_.port != -1))
            return {};
          auto host = set_host(in_.substr(buf, p + 1 - buf), special());
          if (!host.ok()) return host;
          state_ = St::kPathStart;
          if (has_override) return {};
        } else {
          // A ":" between brackets is part of an IPv6 address, as in "[::1]:80", and must not
          // start the port.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
        }
        break;

      case St::kPort:
        if (is_digit(c)) {
          break;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
                   has_override) {
          if (buf != p) {
            uint32_t port = 0;
            for (ptrdiff_t i = buf; i < p; ++i) {
              port = port * 10 + (in_[i] - '0');
              // Checked after each digit, so port never gets above 655359 and cannot wrap, however
              // many digits follow.
              if (port > 65535) return fail(UrlError::kPortOutOfRange);
            }
            url_.port = static_cast<int32_t>(port) == default_port(url_.scheme_type)
                            ? -1
                            : static_cast<int32_t>(port);
          }
          if (has_override) return {};
          state_ = St::kPathStart;
          --p;
        } else {
          return fail(UrlError::kInvalidPort);
        }
        break;

      case St::kFile:
        url_.scheme.assign("file");
        url_.scheme_type = SchemeType::kFile;
        url_.host_type = HostType::kEmpty;
        url_.host.clear();
        if (c == '/' || c == '\\') {
          state_ = St::kFileSlash;
        } else if (base_ && base_->scheme_type_ == SchemeType::kFile) {
          url_.host_type = base_->host_type_;
          url_.host.assign(base_->hostname());
          url_.path.assign(base_path());
          copy_base_query();
          if (c == '?') {
            url_.has_query = true;
            url_.query.clear();
            state_ = St::kQuery;
          } else if (c == '#') {
            url_.has_fragment = true;
            url_.fragment.clear();
            state_ = St::kFragment;
          } else if (c != kEof) {
            url_.has_query = false;
            url_.query.clear();
            // A reference with its own drive, such as "file:D:/x", discards the whole base path;
            // another one replaces just the last segment.
            if (!starts_with_windows_drive_letter(rest(p)))
              shorten_path();
            else
              url_.path.clear();
            enter_path();
            --p;
          }
        } else {
          enter_path();
          --p;
        }
        break;

      case St::kFileSlash:
        if (c == '/' || c == '\\') {
          state_ = St::kFileHost;
          buf = p + 1;
        } else {
          if (base_ && base_->scheme_type_ == SchemeType::kFile) {
            url_.host_type = base_->host_type_;
            url_.host.assign(base_->hostname());
            std::string_view bp = base_path();
            if (!starts_with_windows_drive_letter(rest(p)) && bp.size() >= 3 &&
                is_normalized_windows_drive_letter(bp.substr(1, 2)) &&
                (bp.size() == 3 || bp[3] == '/'))
              url_.path.append(bp.substr(0, 3));
          }
          enter_path();
          --p;
        }
        break;

      case St::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          std::string_view buffer = in_.substr(buf, p + 1 - buf);
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The "host" was a drive letter: it starts the path instead.
            enter_path();
            // The pair goes into the segment just opened. kPath then finds the delimiter at once
            // and turns "C|" into "C:".
            url_.path.append(buffer);
          } else if (buffer.empty()) {
            url_.host_type = HostType::kEmpty;
            url_.host.clear();
            if (has_override) return {};
            state_ = St::kPathStart;
          } else {
            auto host = set_host(buffer, true);
            if (!host.ok()) return host;
            if (url_.host == "localhost") {
              url_.host.clear();
              url_.host_type = HostType::kEmpty;
            }
            if (has_override) return {};
            state_ = St::kPathStart;
          }
        }
        break;

      case St::kPathStart:
        if (special()) {
          enter_path();
          if (c != '/' && c != '\\') --p;
        } else if (!has_override && c == '?') {
          url_.has_query = true;
          url_.query.clear();
          state_ = St::kQuery;
        } else if (!has_override && c == '#') {
          url_.has_fragment = true;
          url_.fragment.clear();
          state_ = St::kFragment;
        } else if (c != kEof) {
          enter_path();
          if (c != '/') --p;
        } else if (has_override && url_.host_type == HostType::kNone) {
          url_.path.push_back('/');
        }
        break;

      case St::kPath: {
        const bool sp = special();
        // The segment's bytes up to its terminator, encoded in runs.
        ptrdiff_t run = p;
        while (true) {
          int ch = at(p);
          // In a setter, "?" and "#" do not end the path but go to the encoder with it. In special
          // URLs "\" separates segments like "/".
          if (ch == kEof || ch == '/' || (sp && ch == '\\') ||
              (!has_override && (ch == '?' || ch == '#')))
            break;
          ++p;
        }
        append_encoded(in_, run, p, EncodeSet::kPath, url_.path);
        c = at(p);
        const bool slash = c == '/' || (sp && c == '\\');
        std::string_view segment = std::string_view(url_.path).substr(segment_start_ + 1);
        if (is_double_dot(segment)) {
          // In "/a/b/../c" the path so far, "/a/b/..", is cut to "/a/b" and then shortened to
          // "/a"; the slash that follows opens "c". Without a following slash one is added, so
          // "/a/b/.." ends as "/a/" and still names a directory.
          url_.path.resize(segment_start_);
          shorten_path();
          if (!slash) url_.path.push_back('/');
        } else if (is_single_dot(segment)) {
          url_.path.resize(segment_start_);
          if (!slash) url_.path.push_back('/');
        } else if (url_.scheme_type == SchemeType::kFile && segment_start_ == 0 &&
                   is_windows_drive_letter(segment)) {
          // Index 2 comes after the slash and the letter: "/C|" becomes "/C:", the form
          // shorten_path knows as a drive.
          url_.path[segment_start_ + 2] = ':';
        }
        if (slash) {
          open_segment();
        } else if (c == '?') {
          url_.has_query = true;
          url_.query.clear();
          state_ = St::kQuery;
        } else if (c == '#') {
          url_.has_fragment = true;
          url_.fragment.clear();
          state_ = St::kFragment;
        }
        break;
      }

      case St::kOpaquePath: {
        ptrdiff_t run = p;
        while (at(p) != kEof && at(p) != '?' && at(p) != '#') ++p;
        // Slashes and dots have no special meaning in an opaque path, so it is copied as one run.
        append_encoded(in_, run, p, EncodeSet::kC0Control, url_.path);
        c = at(p);
        if (c == '?') {
          url_.has_query = true;
          url_.query.clear();
          state_ = St::kQuery;
        } else if (c == '#') {
          url_.has_fragment = true;
          url_.fragment.clear();
          state_ = St::kFragment;
        }
        break;
      }

      case St::kQuery: {
        // A setter's query runs to the end of the input, so a "#" in it does not start a fragment.
        ptrdiff_t run = p;
        while (at(p) != kEof && (has_override || at(p) != '#')) ++p;
        append_encoded(in_, run, p, special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery,
                       url_.query);
        if (at(p) == '#') {
          url_.has_fragment = true;
          url_.fragment.clear();
          state_ = St::kFragment;
        }
        break;
      }

      case St::kFragment:
        // Nothing but the end of the input ends a fragment, so a further "#" is part of it.
        append_encoded(in_, p, n, EncodeSet::kFragment, url_.fragment);
        p = n;
        break;
    }
    if (p >= n) break;
  }
  return {};
}

namespace {

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

Result<void, UrlError> basic_parse(std::string_view input, const Url* base, UrlRecord& url,
                                   State state_override) {
  // With an override, leading and trailing spaces are kept as part of the value.
  if (state_override == State::kNone) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  // Tabs and newlines vanish, and ill-formed UTF-8 reads as U+FFFD; both are
  // rare, so the input is copied only when needed.
  bool strip = false, ascii = true;
  for (char c : input) {
    strip |= c == '\t' || c == '\n' || c == '\r';
    ascii &= static_cast<unsigned char>(c) < 0x80;
  }
  // This string and repaired live until the return, because input becomes a view of them and
  // Parser reads through that view.
  std::string cleaned;
  if (strip) {
    cleaned.reserve(input.size());
    for (char c : input)
      if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    input = cleaned;
  }
  std::string repaired;
  // This has to follow the removal of tabs and newlines, since taking one out can bring the bytes
  // of a split character together.
  if (!ascii && !is_valid_utf8(input)) {
    append_utf8_with_replacement(input, repaired);
    input = repaired;
  }
  // The limit, 2^30 - 1 bytes, applies to the repaired text, which can be longer than the input:
  // U+FFFD takes three bytes in UTF-8.
  if (input.size() > (UINT32_MAX >> 2)) return fail(UrlError::kTooLong);
  return Parser(input, base, url, state_override).run();
}

}  // namespace quarnel::core::url_internal
