/*
 * Makes typed paths absolute, and converts stored paths to and from a form relative to the data
 * directory. For a typed path, absolute_as_typed expands a leading "~" first, then joins a
 * relative result to the working folder, and absolute_from tidies the text. For a stored one,
 * stored_in_data_dir puts the mark in place of the folder and read_from_data_dir puts the folder
 * in use in place of the mark. Links are resolved in data_dir_place; the other steps join and
 * compare text.
 */
#include "core/fs/typed_path.h"

#include <optional>
#include <string>
#include <system_error>

#include "core/fs/home_folder.h"

namespace quarnel::core::fs {

namespace fs = std::filesystem;

fs::path absolute_from(const fs::path& typed, const fs::path& base) {
  if (typed.empty()) return typed;
  const fs::path joined = typed.is_absolute() ? typed : base / typed;
  fs::path out = joined.root_path();
  for (const fs::path& part : joined.relative_path()) {
    // A trailing separator yields an empty last component, so "a/./b//c/" adds just a, b and c to
    // the root and base.
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  return out;
}

Result<fs::path, std::string> home_marker_read(const fs::path& typed, const std::optional<fs::path>& home) {
  const std::string& text = typed.native();
  if (text.empty() || text.front() != '~') return typed;
  const std::size_t slash = text.find('/');
  // Lets through "~" alone (length 1) and "~/x" (slash at 1). "~bob/x" has its slash at 4 and
  // "~bob" has none, so both are refused.
  if (slash != 1 && text.size() != 1) {
    return fail(std::string("\"~name\" is not read as another account's home folder; give a full path"));
  }
  if (!home || !home->is_absolute()) {
    return fail(std::string("\"~\" is the home folder, which is not known here; give a full path"));
  }
  return slash == std::string::npos ? *home : *home / text.substr(slash + 1);
}

Result<fs::path, CoreError> home_as_typed(const fs::path& typed, const std::optional<fs::path>& home) {
  auto read = home_marker_read(typed, home);
  if (!read) return fail(CoreError::config(typed.native() + ": " + read.error()));
  return std::move(*read);
}

Result<fs::path, CoreError> home_as_typed(const fs::path& typed) {
  if (typed.empty() || typed.native().front() != '~') return typed;
  return home_as_typed(typed, home_folder());
}

Result<fs::path, CoreError> absolute_as_typed(const fs::path& given) {
  auto expanded = home_as_typed(given);
  if (!expanded) return fail(std::move(expanded).error());
  const fs::path& typed = *expanded;
  // The base "/" plays no part for an empty or absolute path; the call drops "." and a trailing
  // separator, so "~/copy/" with home /home/v gives /home/v/copy.
  if (typed.empty() || typed.is_absolute()) return absolute_from(typed, fs::path("/"));
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return fail(CoreError::io("cannot read the current folder: " + ec.message(), ec));
  return absolute_from(typed, here);
}

Result<std::optional<fs::path>, CoreError> absolute_as_typed(const std::optional<fs::path>& typed) {
  if (!typed) return std::optional<fs::path>();
  auto made = absolute_as_typed(*typed);
  if (!made) return fail(std::move(made).error());
  return std::optional<fs::path>(std::move(*made));
}

namespace {

// `path` relative to `folder` when it lies inside it (both absolute,
// compared as written); none otherwise, and for the folder itself. A path
// with ".." in it is not placed by its text: behind a link it leads where
// the system says.
std::optional<fs::path> inside(const fs::path& path, const fs::path& folder) {
  if (!path.is_absolute() || !folder.is_absolute()) return std::nullopt;
  for (const fs::path& part : path) {
    if (part == "..") return std::nullopt;
  }
  fs::path base = folder.lexically_normal();
  // Normalising keeps a trailing separator, so it is cut here to make "/data/" and "/data" the
  // same folder; the root "/" has no relative part and stays.
  if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
  fs::path within = path.lexically_normal().lexically_relative(base);
  // "/data2/x" against "/data" gives "../data2/x", hence outside despite the shared prefix. The
  // empty test comes first because begin() is dereferenced last.
  if (within.empty() || within == "." || *within.begin() == "..") return std::nullopt;
  if (!within.has_filename()) within = within.parent_path();
  return within;
}

}  // namespace

DataDirPlace data_dir_place(const fs::path& data_dir) {
  DataDirPlace place{data_dir, std::nullopt};
  std::error_code ec;
  // Accepts a folder whose last parts do not exist yet. On an error `real` stays none, and paths
  // are compared with the given name alone.
  const fs::path real = fs::weakly_canonical(data_dir, ec);
  if (!ec && real != data_dir.lexically_normal()) place.real = real;
  return place;
}

fs::path stored_in_data_dir(const fs::path& path, const DataDirPlace& data_dir) {
  // `within` must be relative, as inside() returns it: joining an absolute path would discard the
  // mark.
  const auto marked = [](const fs::path& within) { return fs::path(std::string(kDataDirMark)) / within; };
  if (auto within = inside(path, data_dir.named)) return marked(*within);
  // A path found through the data directory's real place (a crawl's
  // canonical path, when the data directory is reached through a link).
  if (data_dir.real) {
    if (auto within = inside(path, *data_dir.real)) return marked(*within);
  }
  return path;
}

bool kept_from_data_dir(const fs::path& stored) {
  // Compares the whole first component, so "{data_dir}x/y" counts as an ordinary path.
  return !stored.empty() && stored.begin()->native() == kDataDirMark;
}

fs::path read_from_data_dir(const fs::path& stored, const fs::path& data_dir) {
  if (!kept_from_data_dir(stored)) return stored;
  auto part = stored.begin();
  fs::path within;
  for (++part; part != stored.end(); ++part) within /= *part;
  return absolute_from(within, data_dir);
}

Result<fs::path, CoreError> command_as_typed(const fs::path& typed) {
  // "./quarnel-cli" has a parent path, ".", and is made absolute; "quarnel-cli" has none and
  // stays.
  if (!typed.has_parent_path()) return typed;
  return absolute_as_typed(typed);
}

}  // namespace quarnel::core::fs
