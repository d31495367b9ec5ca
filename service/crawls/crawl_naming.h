// How a new crawl is named: its UTC start time "%Y%m%d-%H%M%S", a hyphen and
// the slug of its name or site, and a file of that name with "-2", "-3" ...
// while the name is taken.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "core/records/timestamp.h"

namespace quarnel::service {

inline constexpr std::string_view kCrawlExtension = ".quarnel";

// The longest slug in bytes: 80 characters of most scripts fit.
inline constexpr std::size_t kSlugBytes = 200;

// Trimmed and in normalisation form C; the letters, marks and numbers of
// every script and "-", "." and "_" kept, every other character (spaces,
// punctuation, symbols, controls) one hyphen; leading and trailing hyphens and
// full stops removed; at most 80 characters and kSlugBytes bytes, cut where a
// letter with its marks ends. May be empty.
std::string slugify_crawl_name(std::string_view name);

// Whether Windows keeps the name for a device whatever its extension (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case): such a file name
// opens the device instead.
bool is_reserved_file_name(std::string_view slug);

// "%Y%m%d-%H%M%S" of the UTC time.
std::string crawl_stamp(core::Timestamp at);

// The slug of `name` when that is not empty, else of the host of the first
// start URL (or "crawl" when it does not parse with a host).
std::string crawl_slug(const std::optional<std::string>& name, const std::vector<std::string>& start_urls);

// `folder`/{base}.quarnel, or {base}-2.quarnel, -3 ... for the first name under
// which nothing exists.
std::filesystem::path free_crawl_path(const std::filesystem::path& folder, const std::string& base);

}  // namespace quarnel::service
