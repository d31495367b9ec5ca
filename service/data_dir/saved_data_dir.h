// Where a file of the data directory (settings.json, a job of mirrors.json)
// was saved, kept in it beside the paths it keeps. Those paths are kept in
// full, as every version of the programs reads them; a path inside the
// data directory the file was saved in is read inside the data directory
// that holds the file now, so that a copy of the whole folder (cp -a, a
// restore elsewhere) names its own files. The key is one older versions do
// not know, which they keep and write back as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/fs/typed_path.h"
#include "core/json/json.h"

namespace quarnel::service {

inline constexpr std::string_view kSavedDataDirKey = "saved_in_data_dir";

// Keeps `place` among a record's unknown keys, as the save writes them.
// False, keeping nothing, for a place whose name is no UTF-8 text, which no
// file of records holds: the paths inside it are then kept from
// "{data_dir}" (core::fs::stored_in_data_dir) instead, which this version
// reads but older ones do not.
bool put_saved_data_dir(core::json::Object& unknown_keys, const core::fs::DataDirPlace& place);

// The place kept there, which leaves the keys: none when there is none, or
// it does not read.
std::optional<core::fs::DataDirPlace> take_saved_data_dir(core::json::Object& unknown_keys);

// A kept path as the program uses it: one inside `saved_in` is the same path
// inside `data_dir`; one kept from "{data_dir}" (by an earlier version) is
// read against `data_dir`; any other is as it is.
std::filesystem::path read_saved_path(const std::filesystem::path& stored,
                                      const std::optional<core::fs::DataDirPlace>& saved_in,
                                      const std::filesystem::path& data_dir);

}  // namespace quarnel::service
