#include "core/fs/typed_path.h"

#include <system_error>

#include "core/fs/home_folder.h"

namespace quarnel::core::fs {

namespace fs = std::filesystem;

fs::path absolute_from(const fs::path& typed, const fs::path& base) {
  if (typed.empty()) return typed;
  const fs::path joined = typed.is_absolute() ? typed : base / typed;
  fs::path out = joined.root_path();
  for (const fs::path& part : joined.relative_path()) {
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  return out;
}

Result<fs::path, CoreError> home_as_typed(const fs::path& typed, const std::optional<fs::path>& home) {
  const std::string& text = typed.native();
  if (text.empty() || text.front() != '~') return typed;
  const std::size_t slash = text.find('/');
  if (slash != 1 && text.size() != 1) {
    return fail(CoreError::config(text + ": \"~name\" is not read as another account's home folder; give a full path"));
  }
  if (!home || !home->is_absolute()) {
    return fail(CoreError::config(text + ": \"~\" is the home folder, which is not known here; give a full path"));
  }
  return slash == std::string::npos ? *home : *home / text.substr(slash + 1);
}

Result<fs::path, CoreError> absolute_as_typed(const fs::path& given) {
  std::optional<fs::path> home;
  if (!given.empty() && given.native().front() == '~') {
    home = absolute_env_path("HOME");
    if (!home) home = account_home();
  }
  auto expanded = home_as_typed(given, home);
  if (!expanded) return fail(std::move(expanded).error());
  const fs::path& typed = *expanded;
  if (typed.empty() || typed.is_absolute()) return absolute_from(typed, fs::path("/"));
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return fail(CoreError::io("cannot read the current folder: " + ec.message(), ec));
  return absolute_from(typed, here);
}

Result<std::optional<fs::path>, CoreError> absolute_as_typed(const std::optional<fs::path>& typed) {
  if (!typed) return std::optional<fs::path>();
  auto made = absolute_as_typed(*typed);
  if (!made) return fail(std::move(made).error());
  return std::optional<fs::path>(std::move(*made));
}

Result<fs::path, CoreError> command_as_typed(const fs::path& typed) {
  if (!typed.has_parent_path()) return typed;
  return absolute_as_typed(typed);
}

}  // namespace quarnel::core::fs
