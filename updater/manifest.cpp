/*
 * Turns the manifest's bytes into a Manifest, or into one line saying why not. The strict reader
 * first makes a document of the bytes; the helpers then copy the known fields out of it and leave
 * unknown keys alone. Each helper returns false with `why` filled in, and the first fault ends the
 * reading, so no half-read manifest is returned.
 */
#include "updater/manifest.h"

#include "updater/strict_document.h"

namespace quarnel::updater {
namespace {

using core::json::Object;
using core::json::Value;

bool read_text(const Object& object, std::string_view key, std::string& out, bool required, std::string& why) {
  const Value* value = object.find(key);
  if (value == nullptr) {
    // An absent optional key counts as success and leaves `out` as it was, which for a new
    // Manifest is the empty text.
    if (required) why = "missing `" + std::string(key) + "`";
    return !required;
  }
  if (!value->is_string()) {
    why = "`" + std::string(key) + "` is not a text";
    return false;
  }
  out = value->as_string();
  return true;
}

bool read_asset(const Object& platforms, std::string_view key, std::optional<Asset>& out, std::string& why) {
  const Value* value = platforms.find(key);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_object()) {
    why = "`" + std::string(key) + "` is not an object";
    return false;
  }
  const Object& object = value->as_object();
  // Filled apart from `out`, so a fault in a later field leaves the platform as none.
  Asset asset;
  if (!read_text(object, "url", asset.url, true, why) || !read_text(object, "sha256", asset.sha256, true, why)) {
    return false;
  }
  if (const Value* size = object.find("size")) {
    if (size->kind() != Value::Kind::unsigned_integer) {
      why = "`size` is not an unsigned integer";
      return false;
    }
    asset.size = size->as_unsigned();
  }
  out = std::move(asset);
  return true;
}

}  // namespace

core::Result<Manifest, std::string> read_manifest(std::string_view bytes) {
  auto document = read_strict_document(bytes);
  if (!document) return core::fail(std::move(document.error()));
  if (!document->is_object()) return core::fail(std::string("the manifest is not an object"));
  // Refers into `document`, which has to outlive the reading of the fields.
  const Object& top = document->as_object();
  Manifest manifest;
  std::string why;
  if (!read_text(top, "version", manifest.version, false, why) || !read_text(top, "notes", manifest.notes, false, why)) {
    return core::fail(std::move(why));
  }
  if (const Value* platforms = top.find("platforms")) {
    if (!platforms->is_object()) return core::fail(std::string("`platforms` is not an object"));
    const Object& entries = platforms->as_object();
    // All three platforms are read on every system: a macOS entry without "sha256" makes the
    // manifest unreadable on Windows as well.
    if (!read_asset(entries, "macos", manifest.platforms.macos, why) ||
        !read_asset(entries, "windows", manifest.platforms.windows, why) ||
        !read_asset(entries, "linux", manifest.platforms.linux, why)) {
      return core::fail(std::move(why));
    }
  }
  return manifest;
}

}  // namespace quarnel::updater
