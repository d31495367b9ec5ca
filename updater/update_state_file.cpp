#include "updater/update_state_file.h"

#include <algorithm>
#include <system_error>

#include <spdlog/spdlog.h>

#include "core/fs/record_file.h"
#include "core/json/codec.h"
#include "core/json/writer.h"
#include "updater/strict_document.h"

namespace quarnel::updater {

using core::json::Value;

namespace {

constexpr std::string_view kKnownKeys[] = {"auto", "failed_attempts", "last_check_unix", "staged_sha256",
                                           "staged_size", "staged_version"};

bool known_key(std::string_view key) {
  return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

}  // namespace

core::Result<Persisted, std::string> read_persisted_text(std::string_view bytes) {
  auto document = read_strict_document(bytes);
  if (!document) return core::fail(std::move(document).error());
  if (!document->is_object()) return core::fail(std::string("not a JSON object"));
  const core::json::Object& top = document->as_object();
  auto wrong = [](std::string_view key) { return core::fail("\"" + std::string(key) + "\" holds a value of another kind"); };
  Persisted state;
  state.auto_check = false;
  if (const Value* v = top.find("auto")) {
    if (!v->is_bool()) return wrong("auto");
    state.auto_check = v->as_bool();
  }
  if (const Value* v = top.find("last_check_unix")) {
    if (v->kind() != Value::Kind::unsigned_integer) return wrong("last_check_unix");
    state.last_check_unix = v->as_unsigned();
  }
  if (const Value* v = top.find("staged_version")) {
    if (v->is_string()) state.staged_version = v->as_string();
    else if (!v->is_null()) return wrong("staged_version");
  }
  if (const Value* v = top.find("failed_attempts")) {
    if (v->kind() != Value::Kind::unsigned_integer || v->as_unsigned() > 255) return wrong("failed_attempts");
    state.failed_attempts = static_cast<std::uint8_t>(v->as_unsigned());
  }
  if (const Value* v = top.find("staged_size")) {
    if (v->kind() != Value::Kind::unsigned_integer) return wrong("staged_size");
    state.staged_size = v->as_unsigned();
  }
  if (const Value* v = top.find("staged_sha256")) {
    if (v->is_string()) state.staged_sha256 = v->as_string();
    else if (!v->is_null()) return wrong("staged_sha256");
  }
  for (const core::json::Member& m : top) {
    if (!known_key(m.key)) state.unknown_keys.insert_or_assign(m.key, m.value);
  }
  return state;
}

std::optional<Persisted> read_persisted(std::string_view bytes) {
  auto read = read_persisted_text(bytes);
  if (!read) return std::nullopt;
  return std::move(*read);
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
  std::optional<Persisted> read;
  auto got = core::fs::read_record_file(data_dir / kStateFileName, [&read](std::string_view text) -> std::optional<std::string> {
    auto state = read_persisted_text(text);
    if (!state) return std::move(state).error();
    read = std::move(*state);
    return std::nullopt;
  });
  if (!got) spdlog::warn("{}; the updater starts from its defaults", got.error().message);
  return read ? std::move(*read) : Persisted{};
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
  for (const core::json::Member& m : state.unknown_keys) {
    if (known_key(m.key)) continue;
    out.key(m.key);
    core::json::write_value(out, m.value);
  }
  out.end_object();
  return text;
}

std::error_code save_update_state(const std::filesystem::path& data_dir, const Persisted& state) {
  // Owner-only, like every file of the data directory.
  auto written = core::fs::write_record_file(data_dir / kStateFileName, persisted_text(state), 0600);
  if (written) return {};
  return written.error().system_error ? written.error().system_error : std::make_error_code(std::errc::io_error);
}

}  // namespace quarnel::updater
