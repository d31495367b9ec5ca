/*
 * Reads, writes and merges the updater's saved state, held in memory as one Persisted. Text goes
 * through the strict parser into typed fields; a value that does not fit its field goes to
 * unknown_keys, and persisted_text writes it back while the field still holds its absent value.
 * Loading and both kinds of saving share one reader that plugs this parsing into the record file
 * functions. A save given a base lays only the changed fields over the file's present content.
 */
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

// A key that is read into a field has to be listed here too. Otherwise read_persisted_text would
// also store it as unknown and persisted_text would write it twice, which the strict reader
// refuses on the next load.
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
  Persisted state;
  // Persisted itself starts with true, which is what a missing file gives. A file that exists but
  // lacks the key gives false, so {} reads as off.
  state.auto_check = false;
  // A value of another kind (a newer version's) leaves the key absent and
  // is kept for the next save.
  auto keep = [&state](std::string_view key, const Value& v) {
    state.unknown_keys.insert_or_assign(std::string(key), v);
    state.kept_fields.push_back(core::json::KeptField{std::string(key), "a value of another kind"});
  };
  if (const Value* v = top.find("auto")) {
    if (v->is_bool()) state.auto_check = v->as_bool();
    else keep("auto", *v);
  }
  if (const Value* v = top.find("last_check_unix")) {
    if (v->kind() == Value::Kind::unsigned_integer) state.last_check_unix = v->as_unsigned();
    else keep("last_check_unix", *v);
  }
  if (const Value* v = top.find("staged_version")) {
    // Null is how persisted_text writes an empty field, so it reads as none and is not reported as
    // a kept value.
    if (v->is_string()) state.staged_version = v->as_string();
    else if (!v->is_null()) keep("staged_version", *v);
  }
  if (const Value* v = top.find("failed_attempts")) {
    // The range is tested before the cast, which would turn 300 into 44. Such a value is kept
    // instead and the count stays 0.
    if (v->kind() == Value::Kind::unsigned_integer && v->as_unsigned() <= 255) {
      state.failed_attempts = static_cast<std::uint8_t>(v->as_unsigned());
    } else {
      keep("failed_attempts", *v);
    }
  }
  if (const Value* v = top.find("staged_size")) {
    if (v->kind() == Value::Kind::unsigned_integer) state.staged_size = v->as_unsigned();
    else keep("staged_size", *v);
  }
  if (const Value* v = top.find("staged_sha256")) {
    if (v->is_string()) state.staged_sha256 = v->as_string();
    else if (!v->is_null()) keep("staged_sha256", *v);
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
  // The three fields are set together, so clearing the record leaves no old size or digest to be
  // paired with a later version.
  state.staged_version = staged ? std::optional<std::string>(staged->version) : std::nullopt;
  state.staged_size = staged ? staged->size : 0;
  state.staged_sha256 = staged ? std::optional<std::string>(staged->sha256) : std::nullopt;
}

namespace {

core::fs::RecordTextReader persisted_reader(std::optional<Persisted>& read) {
  // Returning nullopt accepts the text; a string is the reason for refusing it. The lambda holds a
  // reference, so `read` must outlive it, and a refusal leaves `read` untouched.
  return [&read](std::string_view text) -> std::optional<std::string> {
    auto state = read_persisted_text(text);
    if (!state) return std::move(state).error();
    read = std::move(*state);
    return std::nullopt;
  };
}

void report_kept_fields(const std::filesystem::path& data_dir, const Persisted& state) {
  for (const auto& kept : state.kept_fields) {
    spdlog::warn("{}", core::fs::kept_value_message(data_dir / kStateFileName, kept.path, kept.reason));
  }
}

// Under the file's lock: with `base`, the file as it is now with the values
// `now` changed from `base`; without, `now` itself. A file that cannot be
// read stays as it is.
core::Result<Persisted, std::error_code> write_update_state(const std::filesystem::path& data_dir,
                                                            const Persisted& now, const Persisted* base) {
  std::optional<Persisted> read;
  Persisted written;
  auto saved = core::fs::update_record_file(
      data_dir / kStateFileName, 0600, persisted_reader(read),
      [&](const core::fs::RecordFileRead&) -> core::Result<std::optional<std::string>, core::CoreError> {
        if (read && base) {
          // Unknown keys and kept values come from the file here; those in `now` are not used on
          // this path.
          written = std::move(*read);
          // Example: base and now both have auto on, now has 1 failed attempt against 0 in base,
          // and the file meanwhile has auto off. The result keeps auto off and takes the 1.
          if (now.auto_check != base->auto_check) written.auto_check = now.auto_check;
          if (now.last_check_unix != base->last_check_unix) written.last_check_unix = now.last_check_unix;
          if (now.failed_attempts != base->failed_attempts) written.failed_attempts = now.failed_attempts;
          // These three describe one installer, so a change in one replaces all of them. Merging
          // them singly could pair one version with another's digest.
          if (now.staged_version != base->staged_version || now.staged_size != base->staged_size ||
              now.staged_sha256 != base->staged_sha256) {
            written.staged_version = now.staged_version;
            written.staged_size = now.staged_size;
            written.staged_sha256 = now.staged_sha256;
          }
        } else {
          written = now;
        }
        return std::optional<std::string>(persisted_text(written));
      });
  if (!saved) {
    if (saved.error().system_error) return core::fail(saved.error().system_error);
    // An empty error code would read as success in save_update_state, so a failure without a
    // system error becomes a general I/O error.
    return core::fail(std::make_error_code(std::errc::io_error));
  }
  return written;
}

}  // namespace

Persisted load_update_state(const std::filesystem::path& data_dir) {
  std::optional<Persisted> read;
  auto got = core::fs::read_record_file(data_dir / kStateFileName, persisted_reader(read));
  if (!got) spdlog::warn("{}; the updater starts from its defaults", got.error().message);
  if (!read) return Persisted{};
  report_kept_fields(data_dir, *read);
  return std::move(*read);
}

std::string persisted_text(const Persisted& state) {
  std::string text;
  core::json::Writer out(text, core::json::Form::pretty, core::json::FloatStyle::record);
  // A value kept from the file goes back in its key's place while the
  // field holds what an absent key gives.
  auto kept = [&state](std::string_view key, bool absent) -> const Value* {
    // Example: "auto": "weekly" reads as false with the text kept. While auto_check is false,
    // "weekly" is written back; once it is true, the field's own value takes the place.
    return absent ? state.unknown_keys.find(key) : nullptr;
  };
  auto write = [&](std::string_view key, bool absent, const auto& own) {
    out.key(key);
    if (const Value* v = kept(key, absent)) core::json::write_value(out, *v);
    else own();
  };
  out.begin_object();
  write("auto", !state.auto_check, [&] { out.boolean(state.auto_check); });
  write("last_check_unix", state.last_check_unix == 0, [&] { out.unsigned_integer(state.last_check_unix); });
  write("staged_version", !state.staged_version, [&] {
    if (state.staged_version) out.string(*state.staged_version);
    else out.null();
  });
  write("failed_attempts", state.failed_attempts == 0, [&] { out.unsigned_integer(state.failed_attempts); });
  if (state.staged_version) {
    write("staged_size", state.staged_size == 0, [&] { out.unsigned_integer(state.staged_size); });
    write("staged_sha256", !state.staged_sha256, [&] {
      if (state.staged_sha256) out.string(*state.staged_sha256);
      else out.null();
    });
  }
  for (const core::json::Member& m : state.unknown_keys) {
    // Known keys had their turn above. Writing a kept value here as well could repeat a key, and a
    // file with a repeated key does not read.
    if (known_key(m.key)) continue;
    out.key(m.key);
    core::json::write_value(out, m.value);
  }
  out.end_object();
  return text;
}

std::error_code save_update_state(const std::filesystem::path& data_dir, const Persisted& state) {
  auto written = write_update_state(data_dir, state, nullptr);
  return written ? std::error_code() : written.error();
}

core::Result<Persisted, std::error_code> save_update_state_changes(const std::filesystem::path& data_dir,
                                                                   const Persisted& base, const Persisted& now) {
  return write_update_state(data_dir, now, &base);
}

}  // namespace quarnel::updater
