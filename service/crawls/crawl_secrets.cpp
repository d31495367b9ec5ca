#include "service/crawls/crawl_secrets.h"

#include <sys/stat.h>

#include "core/config/redact.h"
#include "service/data_dir/atomic_file.h"
#include "core/os_random.h"
#include "service/crawls/crawl_file_candidate.h"
#include "store/meta.h"
#include "store/sqlite/sqlite.h"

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

namespace {

// Keeps `text` under a new reference and gives it.
ServiceResult<std::string> keep_secrets_text(const fs::path& data_dir, const std::string& text) {
  const fs::path dir = crawl_secrets_dir(data_dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return core::fail(ServiceError::from_io(ec));
  ::chmod(dir.c_str(), 0700);
  const std::string ref = core::random_uuid_hex();
  if (auto written = write_file_atomic(secrets_file(data_dir, ref), text); !written) {
    return core::fail(std::move(written).error());
  }
  return ref;
}

// Whether the crawl file `path` names `ref`, or may: one that cannot be read may.
bool may_name(const fs::path& path, const std::string& ref) {
  auto peek = store::peek_crawl_file(path);
  return !peek || peek->secrets_ref == ref;
}

}  // namespace

ServiceResult<std::string> save_crawl_secrets(const fs::path& data_dir, const core::CrawlConfig& config) {
  std::string text;
  if (auto written = core::write_crawl_config(config, text); !written) {
    return core::fail(ServiceError::invalid_input(std::move(written).error()));
  }
  return keep_secrets_text(data_dir, text);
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

std::optional<std::string> crawl_secrets_ref(const fs::path& crawl_file,
                                             const std::optional<store::FileIdentity>& checked) {
  auto peek = store::peek_crawl_file(crawl_file, checked);
  if (!peek || !peek->secrets_ref || !well_formed(*peek->secrets_ref)) return std::nullopt;
  return std::move(peek->secrets_ref);
}

void delete_crawl_secrets(const fs::path& data_dir, const std::string& ref, const std::vector<fs::path>& known) {
  if (!well_formed(ref)) return;
  const fs::path kept = secrets_file(data_dir, ref);
  std::error_code ec;
  if (!fs::exists(kept, ec)) return;
  for (const fs::path& path : known) {
    if (fs::is_regular_file(path, ec) && may_name(path, ref)) return;
  }
  const auto names_it = [&](const fs::directory_entry& entry) {
    std::error_code entry_error;
    return crawl_file_candidate(entry) && entry.is_regular_file(entry_error) && may_name(entry.path(), ref);
  };
  const fs::path mirrors = data_dir / "mirrors";
  fs::recursive_directory_iterator it(data_dir, ec);
  // A folder that cannot be listed may hold a copy.
  if (ec) return;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    if (it->path() == mirrors) {
      it.disable_recursion_pending();
      continue;
    }
    if (names_it(*it)) return;
  }
  if (ec) return;
  // The walk above does not enter a linked folder; a linked crawls folder
  // is looked through as its listing looks through it.
  const fs::path crawls = data_dir / "crawls";
  std::error_code missing;
  if (fs::is_symlink(crawls, missing)) {
    fs::directory_iterator linked(crawls, ec);
    if (ec) return;
    for (const fs::directory_iterator end; linked != end; linked.increment(ec)) {
      if (ec) return;
      if (names_it(*linked)) return;
    }
  }
  if (ec) return;
  fs::remove(kept, ec);
}

ServiceResult<void> give_copy_its_own_secrets(const fs::path& data_dir, const fs::path& copy) {
  auto ref = crawl_secrets_ref(copy, std::nullopt);
  if (!ref) return {};
  auto text = read_whole_file(secrets_file(data_dir, *ref));
  if (!text) return {};
  auto own = keep_secrets_text(data_dir, *text);
  if (!own) return core::fail(std::move(own).error());
  auto named = [&]() -> ServiceResult<void> {
    auto connection = store::sqlite::Connection::open(copy.string(), store::sqlite::OpenMode::read_write, 5000);
    if (!connection) return core::fail(ServiceError::storage(connection.error().message));
    if (auto put = store::put_meta(**connection, "secrets_ref", *own); !put) {
      return core::fail(ServiceError::from_core(put.error()));
    }
    return {};
  }();
  if (!named) {
    std::error_code ignored;
    fs::remove(secrets_file(data_dir, *own), ignored);
  }
  return named;
}

}  // namespace quarnel::service
