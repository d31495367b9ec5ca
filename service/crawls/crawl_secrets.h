// The secrets of crawl configurations (passwords, cookie values, credential
// headers), kept in the data directory instead of in the crawl files, which
// users share: one file per crawl in the folder "secrets", readable by its
// owner only, named by the reference the crawl file holds. A resume on the
// machine that started the crawl finds them there; a crawl file taken
// elsewhere holds only masks.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/config/crawl_config.h"
#include "service/service_error.h"
#include "store/crawl_file.h"

namespace quarnel::service {

std::filesystem::path crawl_secrets_dir(const std::filesystem::path& data_dir);

// Keeps the configuration's secrets under a new reference and gives it.
ServiceResult<std::string> save_crawl_secrets(const std::filesystem::path& data_dir,
                                              const core::CrawlConfig& config);

// Gives an opened crawl file's configuration its secrets back when they are
// kept here. Fails only when the file holds masked secrets that are not.
ServiceResult<void> restore_crawl_secrets(const std::filesystem::path& data_dir, store::CrawlFile& file);

// Removes the secrets of a crawl file that is about to be deleted; a file
// without any, or that cannot be read, is passed over.
void delete_crawl_secrets(const std::filesystem::path& data_dir, const std::filesystem::path& crawl_file);

}  // namespace quarnel::service
