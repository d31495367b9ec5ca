#include "service/data_dir/saved_data_dir.h"

#include <string>

#include "core/encoding/utf8.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kNamed = "path";
constexpr std::string_view kReal = "real_path";
}  // namespace

bool put_saved_data_dir(core::json::Object& unknown_keys, const core::fs::DataDirPlace& place) {
  if (!core::is_valid_utf8(place.named.native()) || (place.real && !core::is_valid_utf8(place.real->native()))) {
    return false;
  }
  core::json::Object kept;
  kept.insert_or_assign(std::string(kNamed), core::json::Value(place.named.string()));
  if (place.real) kept.insert_or_assign(std::string(kReal), core::json::Value(place.real->string()));
  unknown_keys.insert_or_assign(std::string(kSavedDataDirKey), core::json::Value(std::move(kept)));
  return true;
}

std::optional<core::fs::DataDirPlace> take_saved_data_dir(core::json::Object& unknown_keys) {
  const core::json::Value* kept = unknown_keys.find(kSavedDataDirKey);
  if (!kept) return std::nullopt;
  std::optional<core::fs::DataDirPlace> place;
  if (kept->is_object()) {
    const core::json::Object& fields = kept->as_object();
    const core::json::Value* named = fields.find(kNamed);
    if (named && named->is_string() && fs::path(named->as_string()).is_absolute()) {
      place = core::fs::DataDirPlace{named->as_string(), std::nullopt};
      const core::json::Value* real = fields.find(kReal);
      if (real && real->is_string() && fs::path(real->as_string()).is_absolute()) place->real = real->as_string();
    }
  }
  unknown_keys.erase(kSavedDataDirKey);
  return place;
}

fs::path read_saved_path(const fs::path& stored, const std::optional<core::fs::DataDirPlace>& saved_in,
                         const fs::path& data_dir) {
  if (saved_in) return core::fs::read_from_data_dir(core::fs::stored_in_data_dir(stored, *saved_in), data_dir);
  return core::fs::read_from_data_dir(stored, data_dir);
}

}  // namespace quarnel::service
