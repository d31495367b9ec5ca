/*
 * Turns a requested output path into a held folder and a path to write through. The target is
 * first compared with the root as text; only one that passes has its folders created and opened
 * through the confined root. shown_path and shown_message later turn the descriptor path back into
 * the caller's names.
 */
#include "service/exports/held_output.h"

#include <array>

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// `path` relative to `base` when it lies beneath it (the base itself: ".").
std::optional<fs::path> beneath(const fs::path& path, const fs::path& base) {
  // Compared by path element, without touching the disk: /e/sub/x.csv under /e gives sub/x.csv,
  // while /x.csv gives ../x.csv and counts as outside.
  const fs::path relative = path.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative;
}

ServiceError io_failure(const core::CoreError& error) {
  // A link leading out is the caller's path refused, not a failing disk.
  if (error.message.find(core::fs::kLeavesFolder) != std::string::npos) return ServiceError::invalid_input(error.message);
  ServiceError e = error.system_error ? ServiceError::from_io(error.system_error) : ServiceError::from_core(error);
  e.message = error.message;
  return e;
}

}  // namespace

fs::path HeldOutput::shown_path(const fs::path& written) const {
  const auto relative = beneath(written, folder.descriptor_path());
  if (!relative) return written;
  return *relative == "." ? shown : shown / *relative;
}

std::string HeldOutput::shown_message(std::string message) const {
  const std::string from = folder.descriptor_path().string();
  const std::string to = shown.string();
  // The search goes on after the inserted text, so a replacement that itself contains the
  // descriptor path is not replaced again.
  for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size())) {
    message.replace(at, from.size(), to);
  }
  return message;
}

ServiceResult<HeldOutput> hold_output(const fs::path& root, const fs::path& target, bool is_folder) {
  const fs::path given = target.is_absolute() ? target.lexically_normal() : (root / target).lexically_normal();
  std::error_code ec;
  // The root is tried as written and then resolved, so a target spelled either way is found. A
  // failed resolution gives an empty path, which the loop skips.
  const std::array<fs::path, 2> bases = {root.lexically_normal(), fs::weakly_canonical(root, ec)};
  std::optional<fs::path> relative;
  fs::path base;
  for (const fs::path& candidate : bases) {
    if (candidate.empty()) continue;
    relative = beneath(given, candidate);
    if (relative) {
      base = candidate;
      break;
    }
  }
  if (!relative || (!is_folder && *relative == ".")) {
    return core::fail(ServiceError::invalid_input(target.string() + " is outside the folder " + root.string() +
                                                  ": files are written only inside it"));
  }
  auto opened = core::fs::ConfinedFolder::create(root);
  if (!opened) return core::fail(io_failure(opened.error()));
  const fs::path receiving = is_folder ? *relative : relative->parent_path();
  // An empty text stands for the root itself: x.csv has an empty parent, and a folder target equal
  // to the root gives ".".
  const std::string receiving_text = receiving == "." ? std::string() : receiving.generic_string();
  if (auto made = opened->create_folders(receiving_text); !made) return core::fail(io_failure(made.error()));
  auto held = opened->subfolder(receiving_text);
  if (!held) return core::fail(io_failure(held.error()));
  HeldOutput out{std::move(*held), receiving_text.empty() ? base : base / receiving, {}};
  // The descriptor path is asked of out.folder because held has been moved from.
  out.write_path = is_folder ? out.folder.descriptor_path() : out.folder.descriptor_path() / relative->filename();
  return out;
}

}  // namespace quarnel::service
