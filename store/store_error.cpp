/*
 * Flattens SQLite and JSON failures into storage errors and builds the message texts for
 * crawl-file paths and schema versions.
 */
#include "store/store_error.h"

#include <utility>

namespace quarnel::store {

// Only the message is kept: SQLite's result code is dropped here, so code that must branch on it
// has to do so before converting.
StoreError storage_error(const sqlite::Error& error) { return StoreError::storage(error.message); }

StoreError storage_error(const core::json::ReadError& error) {
  return StoreError::storage(error.to_string());
}

std::string already_exists_message(std::string_view path) {
  return std::string(path) + " already exists";
}

std::string does_not_exist_message(std::string_view path) {
  return std::string(path) + " does not exist";
}

// With kSchemaVersion 1, version 2 reads "crawl file schema v2 is not supported by this build
// (v1); create a new crawl".
std::string unsupported_version_message(std::int64_t version) {
  return "crawl file schema v" + std::to_string(version) + " is not supported by this build (v" +
         std::to_string(kSchemaVersion) + "); create a new crawl";
}

}  // namespace quarnel::store
