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
#include <vector>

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

// The reference of the secrets the crawl file `checked` names (the file
// its name held when it was checked): none when it names none, or cannot
// be read.
std::optional<std::string> crawl_secrets_ref(const std::filesystem::path& crawl_file,
                                             const std::optional<store::FileIdentity>& checked);

// Removes the secrets kept under `ref` once no crawl file left names them:
// a copy of a crawl file (cp, a restore) names its reference too. The
// files looked at are the crawl files of the data directory (its mirrors
// aside; its crawls folder also where a link leads), and `known` ones
// wherever they are (the recent crawls); one that
// cannot be read keeps them, as it may name them.
void delete_crawl_secrets(const std::filesystem::path& data_dir, const std::string& ref,
                          const std::vector<std::filesystem::path>& known);

// Gives `copy`, a copy the program made of a crawl file, secrets of its
// own: those kept under the reference it names, kept again under a new
// one that it names from now on, so that deleting either file leaves the
// other its credentials. Nothing for a copy that names none, or whose
// secrets are not kept here.
ServiceResult<void> give_copy_its_own_secrets(const std::filesystem::path& data_dir,
                                              const std::filesystem::path& copy);

}  // namespace quarnel::service
