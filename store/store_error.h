// StoreError: the error of every crawl-store operation; its shown form
// (to_string) is what the service uses as its own error's message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/core_error.h"
#include "core/json/error.h"
#include "core/result.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store {

// The store's errors are the shared core error: SQLite, JSON and codec
// failures and the store's own refusals are `storage`, file-system failures
// `io`; the other kinds are never produced here.
using StoreError = core::CoreError;

template <class T>
using StoreResult = core::Result<T, StoreError>;

// An SQLite failure: Storage with SQLite's message.
StoreError storage_error(const sqlite::Error& error);
// A JSON failure while reading or writing a stored record: Storage with the
// reader's message and, when known, " at line L column C".
StoreError storage_error(const core::json::ReadError& error);

// Messages of the crawl file itself.
inline constexpr std::string_view kNotACrawlFile = "not a Quarnel crawl file";
inline constexpr std::string_view kNoConfig = "crawl file has no config";
inline constexpr std::string_view kClosed = "crawl file is closed";
inline constexpr std::int64_t kApplicationId = 1364348492;  // "QRNL", big-endian
// The one schema version this build reads and writes. What the analyses add
// lives in tables of their own (store/schema.h), which the version does not
// count: a file without them opens as it is.
inline constexpr std::int64_t kSchemaVersion = 1;
std::string already_exists_message(std::string_view path);
std::string does_not_exist_message(std::string_view path);
std::string unsupported_version_message(std::int64_t version);

}  // namespace quarnel::store

// Passes a failure of `expr` (a Result) up as the enclosing function's error.
#define QUARNEL_TRY_STORE(expr)                                         \
  do {                                                                  \
    auto quarnel_try_result_ = (expr);                                  \
    if (!quarnel_try_result_) {                                         \
      return ::quarnel::core::fail(                                     \
          ::quarnel::store::to_store_error(std::move(quarnel_try_result_).error())); \
    }                                                                   \
  } while (0)

namespace quarnel::store {
inline StoreError to_store_error(StoreError e) { return e; }
inline StoreError to_store_error(const sqlite::Error& e) { return storage_error(e); }
}  // namespace quarnel::store
