#include "service/crawls/crawl_secrets.h"

#include <sys/stat.h>

#include "core/config/redact.h"
#include "service/data_dir/atomic_file.h"
#include "core/os_random.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// A reference names a file: only what random_uuid_hex gives is accepted.
bool well_formed(const std::string& ref) {
  return ref.size() == 32 && ref.find_first_not_of("0123456789abcdef") == std::string::npos;
}

fs::path secrets_file(const fs::path& data_dir, const std::string& ref) {
  return crawl_secrets_dir(data_dir) / (ref + ".json");
}

}  // namespace

fs::path crawl_secrets_dir(const fs::path& data_dir) { return data_dir / "secrets"; }

ServiceResult<std::string> save_crawl_secrets(const fs::path& data_dir, const core::CrawlConfig& config) {
  const fs::path dir = crawl_secrets_dir(data_dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return core::fail(ServiceError::from_io(ec));
  ::chmod(dir.c_str(), 0700);
  const std::string ref = core::random_uuid_hex();
  std::string text;
  if (auto written = core::write_crawl_config(config, text); !written) {
    return core::fail(ServiceError::invalid_input(std::move(written).error()));
  }
  if (auto written = write_file_atomic(secrets_file(data_dir, ref), text); !written) {
    return core::fail(std::move(written).error());
  }
  return ref;
}

ServiceResult<void> restore_crawl_secrets(const fs::path& data_dir, store::CrawlFile& file) {
  if (!core::holds_masked_secrets(file.config())) return {};
  const auto missing = [&] {
    return core::fail(ServiceError::invalid_input(
        "the credentials of " + file.path().string() +
        " are not kept in this data directory: start a new crawl with them"));
  };
  auto ref = file.secrets_ref();
  if (!ref) return core::fail(ServiceError::from_core(ref.error()));
  if (!*ref || !well_formed(**ref)) return missing();
  const fs::path kept = secrets_file(data_dir, **ref);
  auto text = read_whole_file(kept);
  if (!text) {
    std::error_code ec;
    if (!fs::exists(kept, ec)) return missing();
    return core::fail(ServiceError::invalid_input("the credentials of " + file.path().string() + " cannot be read: " +
                                                  text.error().message));
  }
  auto original = core::read_crawl_config(*text);
  if (!original) {
    // Kept but not readable here (cut short, or a newer version's): said as
    // such, not as credentials that were never kept.
    return core::fail(ServiceError::invalid_input(kept.string() + ", the credentials of " + file.path().string() +
                                                  ", does not read (" + original.error().to_string() +
                                                  "): start a new crawl with them"));
  }
  file.restore_config_secrets(*original);
  if (core::holds_masked_secrets(file.config())) return missing();
  return {};
}

void delete_crawl_secrets(const fs::path& data_dir, const fs::path& crawl_file) {
  auto peek = store::peek_crawl_file(crawl_file);
  if (!peek || !peek->secrets_ref || !well_formed(*peek->secrets_ref)) return;
  std::error_code ignored;
  fs::remove(secrets_file(data_dir, *peek->secrets_ref), ignored);
}

}  // namespace quarnel::service
