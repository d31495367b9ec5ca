#include "updater/update_state_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/fs/durable_write.h"
#include "core/json/writer.h"
#include "updater/strict_document.h"

namespace quarnel::updater {

using core::json::Value;

std::optional<Persisted> read_persisted(std::string_view bytes) {
  auto document = read_strict_document(bytes);
  if (!document || !document->is_object()) return std::nullopt;
  const core::json::Object& top = document->as_object();
  Persisted state;
  state.auto_check = false;
  if (const Value* v = top.find("auto")) {
    if (!v->is_bool()) return std::nullopt;
    state.auto_check = v->as_bool();
  }
  if (const Value* v = top.find("last_check_unix")) {
    if (v->kind() != Value::Kind::unsigned_integer) return std::nullopt;
    state.last_check_unix = v->as_unsigned();
  }
  if (const Value* v = top.find("staged_version")) {
    if (v->is_string()) state.staged_version = v->as_string();
    else if (!v->is_null()) return std::nullopt;
  }
  if (const Value* v = top.find("failed_attempts")) {
    if (v->kind() != Value::Kind::unsigned_integer || v->as_unsigned() > 255) return std::nullopt;
    state.failed_attempts = static_cast<std::uint8_t>(v->as_unsigned());
  }
  if (const Value* v = top.find("staged_size")) {
    if (v->kind() != Value::Kind::unsigned_integer) return std::nullopt;
    state.staged_size = v->as_unsigned();
  }
  if (const Value* v = top.find("staged_sha256")) {
    if (v->is_string()) state.staged_sha256 = v->as_string();
    else if (!v->is_null()) return std::nullopt;
  }
  return state;
}

std::optional<StagedInstaller> staged_installer(const Persisted& state) {
  if (!state.staged_version || state.staged_size == 0 || !state.staged_sha256) return std::nullopt;
  return StagedInstaller{*state.staged_version, state.staged_size, *state.staged_sha256};
}

void record_staged_installer(Persisted& state, const std::optional<StagedInstaller>& staged) {
  state.staged_version = staged ? std::optional<std::string>(staged->version) : std::nullopt;
  state.staged_size = staged ? staged->size : 0;
  state.staged_sha256 = staged ? std::optional<std::string>(staged->sha256) : std::nullopt;
}

Persisted load_update_state(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kStateFileName, std::ios::binary);
  if (!in) return Persisted{};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Persisted{};
  return read_persisted(bytes).value_or(Persisted{});
}

std::string persisted_text(const Persisted& state) {
  std::string text;
  core::json::Writer out(text, core::json::Form::pretty, core::json::FloatStyle::record);
  out.begin_object();
  out.key("auto");
  out.boolean(state.auto_check);
  out.key("last_check_unix");
  out.unsigned_integer(state.last_check_unix);
  out.key("staged_version");
  if (state.staged_version) out.string(*state.staged_version);
  else out.null();
  out.key("failed_attempts");
  out.unsigned_integer(state.failed_attempts);
  if (state.staged_version) {
    out.key("staged_size");
    out.unsigned_integer(state.staged_size);
    out.key("staged_sha256");
    if (state.staged_sha256) out.string(*state.staged_sha256);
    else out.null();
  }
  out.end_object();
  return text;
}

std::error_code save_update_state(const std::filesystem::path& data_dir, const Persisted& state) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return ec;
  return core::fs::replace_file_durably(data_dir / kStateFileName, persisted_text(state), 0644);
}

}  // namespace quarnel::updater
