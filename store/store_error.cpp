#include "store/store_error.h"

#include <utility>

namespace quarnel::store {

StoreError StoreError::Io(std::error_code code) {
  StoreError e;
  e.kind = Kind::Io;
  e.text = code.message();
  e.io = code;
  return e;
}

StoreError StoreError::Storage(std::string text) { return of(Kind::Storage, std::move(text)); }

StoreError StoreError::Other(std::string text) { return of(Kind::Other, std::move(text)); }

StoreError StoreError::of(Kind kind, std::string text) {
  StoreError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

std::string StoreError::display() const {
  switch (kind) {
    case Kind::Io:
      return "io: " + text;
    case Kind::InvalidUrl:
      return "invalid url: " + text;
    case Kind::Config:
      return "config: " + text;
    case Kind::Storage:
      return "storage: " + text;
    case Kind::Network:
      return "network: " + text;
    case Kind::Parse:
      return "parse: " + text;
    case Kind::Other:
      break;
  }
  return text;
}

StoreError storage_error(const sqlite::Error& error) { return StoreError::Storage(error.message); }

StoreError storage_error(const core::json::ReadError& error) {
  return StoreError::Storage(error.to_string());
}

std::string already_exists_message(std::string_view path) {
  return std::string(path) + " already exists";
}

std::string does_not_exist_message(std::string_view path) {
  return std::string(path) + " does not exist";
}

std::string unsupported_version_message(std::int64_t version) {
  return "crawl file schema v" + std::to_string(version) + " is not supported by this build (v" +
         std::to_string(kSchemaVersion) + "); create a new crawl";
}

}  // namespace quarnel::store
