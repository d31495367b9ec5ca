// One update check: the manifest and its signature from the feed, the
// signature verified over the manifest's exact bytes, the manifest read, the
// platform's installer picked and its version compared with the running
// one; for a newer release the installer is downloaded, its length and
// SHA-256 checked against the signed manifest, and only then given its
// final name in the update folder. Nothing unverified ever bears that name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "updater/feed_signature.h"
#include "updater/http_client.h"
#include "updater/manifest.h"
#include "updater/platform.h"

namespace quarnel::updater {

enum class UpdateFailure : std::uint8_t { network, signature, invalid_feed, no_build, checksum, download_from_site };

// "network", "signature", ...: the code the updater state keeps.
std::string_view failure_code(UpdateFailure failure);

struct Failure {
  UpdateFailure kind = UpdateFailure::network;
  std::string detail;  // for logs; nobody shows it
};

struct UpToDate {};

struct AvailableUpdate {
  std::string version;
  std::string notes;
  friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

// Up to date, staged (the release found), or failed.
using CheckOutcome = std::variant<UpToDate, AvailableUpdate, Failure>;

// What a check reads that never changes after the updater starts.
struct FeedSource {
  std::string manifest_url;
  UpdateKey key;
  std::string running_version;
  const UpdatePlatform* platform = &native_platform();
};

std::string signature_url(std::string_view manifest_url);

// `on_download_start` runs once, after a newer release was found and before
// the update folder is touched.
CheckOutcome check_for_update(const HttpClient& client, const FeedSource& feed,
                              const std::filesystem::path& update_dir, const std::function<void()>& on_download_start);

// Creates the folder, removes earlier installers, downloads this one.
std::optional<Failure> stage_update(const HttpClient& client, const std::filesystem::path& update_dir,
                                    const Manifest& manifest, const Asset& asset, const UpdatePlatform& platform);

// The partial download of `target`: its name never ends in an installer's
// extension, so it is never started.
std::filesystem::path partial_path(const std::filesystem::path& target);

// Downloads `asset` to `target` through its partial file (continuing one an
// earlier check left), never past the asset's size; checks the length before
// the SHA-256, deletes a file that fails either, and forces the one that
// passes to disk before renaming it. An asset without a size is refused
// ("invalid_feed") before anything is fetched.
std::optional<Failure> download_update(const HttpClient& client, const Asset& asset,
                                       const std::filesystem::path& target, const UpdatePlatform& platform);

// The digest of a file in 64 KiB reads, lower-case hexadecimal; none on a read error.
std::optional<std::string> file_sha256(const std::filesystem::path& path);
// Equal length and equal ignoring ASCII case, after trimming `expected`.
bool digest_matches(std::string_view actual, std::string_view expected);

}  // namespace quarnel::updater
