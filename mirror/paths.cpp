/*
 * Turns URLs into relative '/'-separated file names and keeps the names of one job apart.
 * url_to_local_path decodes each component, applies the mode's rules and shortens it last, because
 * escapes and case rules can change its length. build_local_path then settles clashes against the
 * PathRegistry and records the claim, and relative_local_path writes the link between two such
 * names. Registry keys are lower-cased on every lookup and claim, so another spelling of a path
 * finds the same entry.
 */
#include "mirror/paths.h"

#include <cstdint>
#include <vector>

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/fnv1a.h"
#include "core/text/unicode.h"
#include "mirror/links.h"

namespace quarnel::mirror {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes three bytes with upper-case digits: '?' (0x3F) becomes %3F.
void append_percent(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// There is at least one part, so callers take back() unchecked: "/a//b/" gives "", "a", "", "b",
// "". The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_slashes(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

std::string join_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// For the host and the folders. The file name runs these two steps apart, because its query is
// joined on between them.
std::string name_component(std::string_view text, RestrictFileNames mode) {
  return finish_name_segment(escape_name_segment(text, mode), mode);
}

bool ends_with_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         core::text::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9, in any case.
bool is_device_name(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // Exactly four bytes: "COM9" matches, "COM10" does not.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         core::text::is_ascii_digit(upper[3]);
}

// The lower-cased prefixes of `key` that end before one of its '/'.
template <class Visit>
bool any_folder_prefix(std::string_view key, Visit&& visit) {
  // For "site/docs/a.html" this visits "site", then "site/docs", but not the whole key. Shortest
  // first matters: build_local_path counts the visits to find which folder to rename.
  for (std::size_t slash = key.find('/'); slash != std::string_view::npos;
       slash = key.find('/', slash + 1)) {
    if (visit(key.substr(0, slash))) return true;
  }
  return false;
}


bool is_ascii_alnum(unsigned char c) {
  // Bit 0x20 folds 'A'-'Z' onto 'a'-'z'; bytes from 0x80 up stay above 'z', so no byte of a
  // multi-byte character counts.
  return core::text::is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

}  // namespace

PathConfig PathConfig::from_options(const MirrorOptions& options) {
  PathConfig config;
  config.default_page = options.default_page.empty() ? "index.html" : options.default_page;
  config.cut_dirs = options.cut_dirs;
  config.max_name_length = options.max_name_length;
  config.no_host_directories = options.no_host_directories;
  config.no_directories = options.no_directories;
  config.restrict = options.restrict_file_names == RestrictFileNames::auto_
                        ? RestrictFileNames::unix
                        : options.restrict_file_names;
  return config;
}

std::string decode_path_segment(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, a final "%4" is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = core::text::hex_digit_value(static_cast<unsigned char>(text[i + 1]));
      const int low = core::text::hex_digit_value(static_cast<unsigned char>(text[i + 2]));
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  if (core::is_valid_utf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    const char32_t c = core::next_code_point(bytes, &pos);
    const std::string_view taken(bytes.data() + start, pos - start);
    // U+FFFD is the decoder's answer for bytes that form no character, but the text may also hold
    // a real one (EF BF BD), which is kept. Escapes are written anew, so "%e4%b8" comes back as
    // "%E4%B8".
    if (c == 0xFFFD && taken != "\xEF\xBF\xBD") {
      for (unsigned char byte : taken) append_percent(out, byte);
    } else {
      out += taken;
    }
  }
  return out;
}

// '%' itself is not escaped, so a decoded "a/b" and a literal "a%2Fb" both end as "a%2Fb";
// build_local_path tells such URLs apart.
std::string escape_name_segment(std::string_view text, RestrictFileNames mode) {
  const bool windows = mode == RestrictFileNames::windows;
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Escaped in every mode: '/' would split the name into two components, and NUL would end it
    // early in a system call.
    if (c == 0 || c == '/') {
      append_percent(out, c);
    } else if (c < 0x20 || c == 0x7F) {
      if (mode == RestrictFileNames::nocontrol) {
        out += static_cast<char>(c);
      } else {
        append_percent(out, c);
      }
    } else if (c >= 0x80) {
      if (mode == RestrictFileNames::ascii) {
        append_percent(out, c);
      } else {
        out += static_cast<char>(c);
      }
    } else if (windows && (c == '"' || c == '*' || c == '<' || c == '>' || c == '\\' || c == '|')) {
      append_percent(out, c);
    } else if (windows && c == ':') {
      out += '+';
    } else if (windows && c == '?') {
      out += '@';
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.empty()) return "_";
  if (out == ".") return "%2E";
  if (out == "..") return "%2E%2E";
  return out;
}

std::string finish_name_segment(std::string_view text, RestrictFileNames mode) {
  switch (mode) {
    case RestrictFileNames::lowercase: return core::text::to_lower(text);
    case RestrictFileNames::uppercase: return core::text::to_upper(text);
    case RestrictFileNames::windows: {
      std::string out;
      // Only the text before the first dot is compared, so "con.txt" gets the '_' as "con" does.
      const std::string_view stem = text.substr(0, text.find('.'));
      if (is_device_name(stem)) out += '_';
      out += text;
      if (!out.empty() && out.back() == '.') {
        out.pop_back();
        out += "%2E";
      } else if (!out.empty() && out.back() == ' ') {
        out.pop_back();
        out += "%20";
      }
      return out;
    }
    default: return std::string(text);
  }
}

std::string shorten_name_component(std::string_view component, std::uint64_t max_length) {
  if (component.size() <= max_length) return std::string(component);
  static constexpr char kLowerHex[] = "0123456789abcdef";
  // The tag hashes the whole component, so long names that differ only past the cut normally get
  // different tags. With its '~' it takes 9 bytes.
  const auto low = static_cast<std::uint32_t>(core::text::fnv1a_64(component));
  std::string tag = "~";
  for (int shift = 28; shift >= 0; shift -= 4) tag += kLowerHex[(low >> shift) & 0xF];

  std::string_view extension;
  if (const std::size_t dot = component.rfind('.'); dot != std::string_view::npos) {
    const std::string_view candidate = component.substr(dot);
    // A dot and one to seven ASCII letters or digits: ".html" is kept, ".verylongext" is cut like
    // the rest of the name.
    bool plain = candidate.size() >= 2 && candidate.size() <= 8;
    for (std::size_t i = 1; plain && i < candidate.size(); ++i) {
      plain = is_ascii_alnum(static_cast<unsigned char>(candidate[i]));
    }
    if (plain) extension = candidate;
  }
  // With a limit of 200 and ".html", 200 - 5 - 9 leaves 186 bytes of the name. The comparison
  // comes first because the unsigned subtraction would wrap for a small limit; then only tag and
  // extension remain. The loop below steps back while the first byte cut off is a UTF-8
  // continuation byte, so no character is split.
  std::size_t keep = extension.size() + 9 < max_length
                         ? static_cast<std::size_t>(max_length - extension.size() - 9)
                         : 0;
  while (keep > 0 && (static_cast<unsigned char>(component[keep]) & 0xC0) == 0x80) --keep;
  std::string out(component.substr(0, keep));
  out += tag;
  out += extension;
  return out;
}

std::string url_to_local_path(const PathConfig& config, const core::Url& spelt) {
  // Named from the one form of the URL: one page, one file name, however
  // the link that found it spelt it.
  const core::Url url = canonical_url(spelt);
  const RestrictFileNames mode = config.restrict;
  std::vector<std::string> components;
  if (!config.no_host_directories && !config.no_directories) {
    std::string host = url.has_host() ? std::string(url.hostname()) : std::string("unknown");
    if (const std::string_view port = url.port(); !port.empty()) {
      host += ':';
      host += port;
    }
    components.push_back(name_component(host, mode));
  }

  // "/a//b/x" splits into "", "a", "", "b" and "x": the last piece is the file name, and the empty
  // ones are dropped before cut_dirs counts, which leaves two folders.
  std::vector<std::string_view> pieces = split_slashes(url.pathname());
  const std::string_view file_piece = pieces.back();
  pieces.pop_back();
  std::vector<std::string> folders;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) folders.push_back(decode_path_segment(piece));
  }
  // A cut beyond the folder count drops them all instead of running past the end.
  const std::size_t cut = std::min<std::size_t>(config.cut_dirs, folders.size());
  if (!config.no_directories) {
    for (std::size_t i = cut; i < folders.size(); ++i) {
      components.push_back(name_component(folders[i], mode));
    }
  }

  std::string file = file_piece.empty()
                         ? escape_name_segment(config.default_page, mode)
                         : escape_name_segment(decode_path_segment(file_piece), mode);
  // The query is escaped on its own so that the separator survives; a '/' inside it becomes %2F
  // and cannot open a folder.
  if (url.has_query()) {
    file += mode == RestrictFileNames::windows ? '@' : '?';
    file += escape_name_segment(decode_path_segment(url.query()), mode);
  }
  // Finished with the query attached, since the `windows` rule for a trailing dot or space
  // concerns the end of the whole name.
  components.push_back(finish_name_segment(file, mode));

  for (std::string& component : components) {
    component = shorten_name_component(component, config.max_name_length);
  }
  return join_parts(components);
}

// After the folder name a '/' must follow: ".quarnel-parts/x" lies inside, ".quarnel-parts_" is
// free for the site.
bool is_engine_local_path(std::string_view lowered) {
  if (lowered == kStateFileName || lowered == kStateTempFileName) return true;
  return lowered == kPartsFolderName ||
         (lowered.starts_with(kPartsFolderName) && lowered.size() > kPartsFolderName.size() &&
          lowered[kPartsFolderName.size()] == '/');
}

std::optional<std::string> directory_index_twin(std::string_view key, std::string_view default_page) {
  const std::size_t authority = key.find("://");
  if (authority == std::string_view::npos || default_page.empty()) return std::nullopt;
  const std::size_t path = key.find('/', authority + 3);
  if (path == std::string_view::npos || key.find('?', path) != std::string_view::npos) return std::nullopt;
  if (key.back() == '/') return std::string(key) + std::string(default_page);
  const std::string_view folder = key.substr(0, key.size() - std::min(key.size(), default_page.size()));
  if (key.size() > path + default_page.size() && key.ends_with(default_page) && folder.back() == '/') {
    return std::string(folder);
  }
  return std::nullopt;
}

std::string build_local_path(PathRegistry& registry, std::string_view path,
                             std::string_view url_text) {
  return build_local_path(registry, path, url_text, url_text);
}

// Each round tests a candidate and either claims it or alters one part and starts over, because
// the altered name may clash too.
std::string build_local_path(PathRegistry& registry, std::string_view path,
                             std::string_view url_text, std::string_view same_file) {
  std::vector<std::string> parts;
  for (std::string_view part : split_slashes(path)) parts.emplace_back(part);
  // Kept aside so that each number goes onto the first name: "page~2.html", not "page~1~2.html".
  const std::string incoming_file = parts.back();
  unsigned counter = 0;
  for (;;) {
    const std::string candidate = join_parts(parts);
    const std::string key = core::text::to_lower(candidate);
    // A file (or the engine's own file) already has the name of a folder.
    std::size_t folder_index = 0;
    // Stops at the first occupied folder. With "site/docs" claimed as a file, "site" is counted
    // and folder_index is 1, the place of "docs" in `parts`.
    const bool folder_taken = any_folder_prefix(key, [&](std::string_view prefix) {
      const bool taken =
          registry.claimed_files.contains(std::string(prefix)) || is_engine_local_path(prefix);
      if (!taken) ++folder_index;
      return taken;
    });
    if (folder_taken) {
      parts[folder_index] += '_';
      continue;
    }
    const auto owner = registry.claimed_files.find(key);
    if (registry.claimed_directories.contains(key) || is_engine_local_path(key) ||
        (owner != registry.claimed_files.end() && owner->second != url_text &&
         owner->second != same_file)) {
      ++counter;
      // A leading dot (".hidden") or an ending longer than 8 bytes is not taken for an extension;
      // the number then goes at the very end.
      const std::size_t dot = incoming_file.rfind('.');
      if (dot != std::string::npos && dot != 0 && incoming_file.size() - dot <= 8) {
        parts.back() = incoming_file.substr(0, dot) + "~" + std::to_string(counter) +
                       incoming_file.substr(dot);
      } else {
        parts.back() = incoming_file + "~" + std::to_string(counter);
      }
      continue;
    }
    // url_text becomes the owner even where same_file held the name; the twin still gets it later
    // by passing this URL as its own same_file.
    register_local_path(registry, candidate, url_text);
    return candidate;
  }
}

void register_local_path(PathRegistry& registry, std::string_view path, std::string_view url_text) {
  std::string key = core::text::to_lower(path);
  any_folder_prefix(key, [&](std::string_view prefix) {
    registry.claimed_directories.emplace(prefix);
    // Keeps the walk going, as every folder above the file has to be claimed.
    return false;
  });
  registry.claimed_files.insert_or_assign(std::move(key), std::string(url_text));
}

void release_local_path(PathRegistry& registry, std::string_view path) {
  registry.claimed_files.erase(core::text::to_lower(path));
}

std::optional<std::string> local_path_owner(const PathRegistry& registry, std::string_view path) {
  const auto found = registry.claimed_files.find(core::text::to_lower(path));
  if (found == registry.claimed_files.end()) return std::nullopt;
  return found->second;
}

std::string apply_adjust_extension(std::string_view path, FileKind kind) {
  switch (kind) {
    case FileKind::html:
      if (ends_with_ascii_case(path, ".html") || ends_with_ascii_case(path, ".htm")) {
        return std::string(path);
      }
      return std::string(path) + ".html";
    case FileKind::css:
      if (ends_with_ascii_case(path, ".css")) return std::string(path);
      return std::string(path) + ".css";
    case FileKind::other: break;
  }
  return std::string(path);
}

namespace {

// ':' is left out, so a first component such as "a:b" cannot be read as a URL scheme; so is '%',
// and a name holding "%2F" is linked as "%252F".
bool stays_in_link(unsigned char c) {
  return is_ascii_alnum(c) || c == '+' || c == ',' || c == '-' || c == '.' || c == '=' ||
         c == '@' || c == '_' || c == '~';
}

}  // namespace

std::string relative_local_path(std::string_view from_path, std::string_view to_path) {
  const std::vector<std::string_view> from = split_slashes(from_path);
  const std::vector<std::string_view> to = split_slashes(to_path);
  std::size_t shared = 0;
  // The last part of either path is not counted as shared, so a link from a file to itself is its
  // name and not an empty text.
  while (shared + 1 < from.size() && shared + 1 < to.size() && from[shared] == to[shared]) {
    ++shared;
  }
  std::string out;
  // One "../" for each folder of `from` below the shared ones. From "site/a/b/page.html" to
  // "site/img/x.png", shared is 1, and "a" and "b" give "../../img/x.png".
  for (std::size_t i = shared; i + 1 < from.size(); ++i) out += "../";
  for (std::size_t i = shared; i < to.size(); ++i) {
    if (i > shared) out += '/';
    for (unsigned char c : to[i]) {
      if (stays_in_link(c)) {
        out += static_cast<char>(c);
      } else {
        append_percent(out, c);
      }
    }
  }
  return out;
}

std::filesystem::path join_relative_path(const std::filesystem::path& folder,
                                         std::string_view text) {
  std::filesystem::path out = folder;
  for (std::string_view piece : split_slashes(text)) {
    // This also drops a leading '/', so "/abs" lands beneath the folder.
    if (piece.empty()) continue;
    if (piece == ".") {
      out /= "%2E";
    } else if (piece == "..") {
      out /= "%2E%2E";
    } else if (piece.find('\0') != std::string_view::npos) {
      std::string escaped;
      for (char c : piece) {
        if (c == '\0') {
          escaped += "%00";
        } else {
          escaped += c;
        }
      }
      out /= escaped;
    } else {
      out /= std::string(piece);
    }
  }
  return out;
}

void set_file_mtime(const core::fs::ConfinedFolder& folder, std::string_view local_path,
                    std::chrono::system_clock::time_point time) {
  (void)folder.set_modified_time(local_path, time);
}

}  // namespace quarnel::mirror
