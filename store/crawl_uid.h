// A crawl's own id: made with its crawl file, kept among its meta values,
// and carried by every copy of the file (a backup, a copy of the data
// directory, another disk), where a device and an inode are new in each.
// What names the crawl beside its file (its run lock file, its plug-in
// store) names it by this id, so that a copy still knows its own side files
// and a file put in another's place is told from the crawl that had the name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/file_identity.h"

namespace quarnel::store {

inline constexpr std::string_view kMetaUid = "uid";
// The key of the crawl's id in its plug-in store's meta table.
inline constexpr std::string_view kPluginStoreUid = "crawl_uid";

// 32 lower-case hexadecimal digits from the system's random source.
std::string new_crawl_uid();

// Whether `text` has the form new_crawl_uid gives.
bool is_crawl_uid(std::string_view text);

// The id that the crawl file's main database file holds, read from that
// file alone: no -wal is applied and no side file is made, so a log beside
// it, whoever's, plays no part. A crawl file is made with its id in the main
// file, a killed run's log holding everything after it. None when the file
// holds no id (made by an earlier version) or does not read. With
// `expected`, only that file is read: a link at the name, or another file
// there now, gives none. With `key` kPluginStoreUid, the same of a plug-in
// store: the crawl it names.
std::optional<std::string> main_file_uid(const std::filesystem::path& crawl_file,
                                         const std::optional<FileIdentity>& expected = std::nullopt,
                                         std::string_view key = kMetaUid);

}  // namespace quarnel::store
