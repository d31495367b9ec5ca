// Local file paths of a mirror: a URL becomes a '/'-separated path relative
// to the output folder, laid out as wget lays out a download (a folder for
// the host, the URL's folders, the last segment with its query as the file
// name). A local path never begins or ends with '/', has no empty
// component, and no component is "." or ".."; the remote site chooses the
// names, so nothing it sends can name a place outside the output folder or
// one of the engine's own files there.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/fs/confined_folder.h"
#include "core/url/url.h"
#include "mirror/file_kind.h"
#include "mirror/options.h"

namespace quarnel::mirror {

// The engine's own names at the top of the output folder.
inline constexpr std::string_view kStateFileName = ".quarnel-mirror.json";
inline constexpr std::string_view kStateTempFileName = ".quarnel-mirror.json.tmp";
inline constexpr std::string_view kPartsFolderName = ".quarnel-parts";
// In the parts folder: a download under way, and a temporary of the
// convert-links pass.
inline constexpr std::string_view kPartExtension = ".part";
inline constexpr std::string_view kTemporaryExtension = ".tmp";
// Beside a part file: which version of the file its bytes are (PartValidator).
inline constexpr std::string_view kValidatorExtension = ".validator";

// The path rules of one job, fixed when the engine is built.
struct PathConfig {
  std::string default_page = "index.html";
  std::uint32_t cut_dirs = 0;
  std::uint64_t max_name_length = 200;
  bool no_host_directories = false;
  bool no_directories = false;
  RestrictFileNames restrict = RestrictFileNames::unix;  // never auto_

  // From the engine's copy of the options: an empty default page is
  // index.html, `auto` is this system's rule (`unix`).
  static PathConfig from_options(const MirrorOptions& options);
};

// The local paths claimed in one job, compared without regard to case (so a
// copy on a case-insensitive file system keeps them apart). Not locked: the
// engine holds its state lock around every call.
struct PathRegistry {
  // Lower-cased path of each claimed file -> the URL text that claimed it.
  std::unordered_map<std::string, std::string> claimed_files;
  // Lower-cased folders implied by the claimed files (a/b/c.html: a, a/b).
  std::unordered_set<std::string> claimed_directories;
};

std::string url_to_local_path(const PathConfig& config, const core::Url& url);

// Percent-decodes `text` (a '%' without two hex digits and '+' stay); bytes
// that do not form UTF-8 come back as %XX.
std::string decode_path_segment(std::string_view text);
// Escapes the characters `mode` does not allow in a name; an empty result
// is "_", "." and ".." become "%2E" and "%2E%2E".
std::string escape_name_segment(std::string_view text, RestrictFileNames mode);
// The mode's case rule, and for `windows` its device names and trailing
// dot or space.
std::string finish_name_segment(std::string_view text, RestrictFileNames mode);
// `component` cut to at most `max_length` bytes, its extension kept and a
// hash tag in between; shorter components are returned unchanged.
std::string shorten_name_component(std::string_view component, std::uint64_t max_length);

// Whether `lowered` (a lower-cased local path) is, or lies inside, one of the
// engine's own files at the top of the output folder.
bool is_engine_local_path(std::string_view lowered);

// Makes `path` unique among the job's files and claims it for `url_text`:
// a folder that a file occupies gets '_' appended, a file name taken by
// another URL or by a folder gets "~1", "~2", ... before its extension. The
// engine's own files count as claimed by nobody's URL.
std::string build_local_path(PathRegistry& registry, std::string_view path,
                             std::string_view url_text);
// The same, where a name claimed by `same_file` (the URL's directory-index
// twin) is this URL's own: the two share one file.
std::string build_local_path(PathRegistry& registry, std::string_view path,
                             std::string_view url_text, std::string_view same_file);

// The other URL key of a folder and its directory index, which a server
// answers with one document and which map to one local name: the key
// "http://h/d/" gives "http://h/d/index.html" (with `default_page` as the
// index's name) and back. None for a key with a query, and any other.
std::optional<std::string> directory_index_twin(std::string_view key, std::string_view default_page);
// Claims `path` for `url_text`, replacing an earlier owner.
void register_local_path(PathRegistry& registry, std::string_view path, std::string_view url_text);
// Drops the claim on `path` (its folders stay claimed); nothing when unclaimed.
void release_local_path(PathRegistry& registry, std::string_view path);
// The URL text that claimed `path`, if any.
std::optional<std::string> local_path_owner(const PathRegistry& registry, std::string_view path);

// Appends .html or .css when the path lacks the extension its kind calls
// for (query included: list?page=2 -> list?page=2.html).
std::string apply_adjust_extension(std::string_view path, FileKind kind);

// The link text from the saved file at `from_path` to the one at `to_path`,
// each component percent-encoded for use in a URL.
std::string relative_local_path(std::string_view from_path, std::string_view to_path);

// `folder` with each '/'-separated piece of `text` appended as exactly one
// component; a piece that would mean the folder itself or its parent ("."
// or "..") or hold a NUL is escaped, so the result stays inside `folder`.
std::filesystem::path join_relative_path(const std::filesystem::path& folder,
                                         std::string_view text);

// Sets the last-modification time of the saved file at `local_path`
// beneath `folder`; every failure is ignored (the file keeps its time).
void set_file_mtime(const core::fs::ConfinedFolder& folder, std::string_view local_path,
                    std::chrono::system_clock::time_point time);

}  // namespace quarnel::mirror
