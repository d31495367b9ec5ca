/*
 * Runs a check as a chain that the first failing step ends with a failure kind: check_for_update
 * fetches and verifies the feed, stage_update clears the folder, download_update fills the partial
 * file, proves it and renames it. What carries over from one check to the next is that partial
 * file, whose length decides whether to continue, start over or only verify. The order of the last
 * steps matters: length, digest, mode, sync, rename.
 */
#include "updater/update_check.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/fs/durable_write.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "render/digest.h"
#include "updater/version.h"

namespace quarnel::updater {
namespace fs = std::filesystem;
namespace {

Failure failure(UpdateFailure kind, std::string detail) { return Failure{kind, std::move(detail)}; }

// fsync flushes the file itself, not only what this descriptor wrote, so a read-only one opened
// after the download is enough.
bool sync_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even when fsync failed.
  return ::close(fd) == 0 && synced;
}

}  // namespace

std::string_view failure_code(UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::network: return "network";
    case UpdateFailure::signature: return "signature";
    case UpdateFailure::invalid_feed: return "invalid_feed";
    case UpdateFailure::no_build: return "no_build";
    case UpdateFailure::checksum: return "checksum";
    case UpdateFailure::download_from_site: return "download_from_site";
  }
  // Reached only by a value outside the enumerators; without a default in the switch, compilers
  // can warn when a new kind lacks its code.
  return "network";
}

std::string signature_url(std::string_view manifest_url) { return std::string(manifest_url) + ".sig"; }

fs::path partial_path(const fs::path& target) {
  fs::path part = target;
  // Appends to the file name and keeps the old extension: "setup.run" becomes "setup.run.part".
  part += ".part";
  return part;
}

std::optional<std::string> file_sha256(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  render::Digest digest(EVP_sha256());
  std::array<char, 64 * 1024> block;
  while (in) {
    // The last read comes up short and sets the fail bit, yet gcount still holds its bytes: a file
    // of 100000 bytes gives 65536, then 34464. So the digest is updated before the loop tests the
    // stream again, and only bad() counts as a read error.
    in.read(block.data(), block.size());
    if (in.bad()) return std::nullopt;
    digest.update(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return digest.hex();
}

bool digest_matches(std::string_view actual, std::string_view expected) {
  return core::text::ascii_iequals(actual, core::text::trim_white_space(expected));
}

std::optional<Failure> download_update(const HttpClient& client, const Asset& asset, const fs::path& target,
                                       const UpdatePlatform& platform) {
  // The signed length bounds the transfer; without one nothing is fetched.
  if (asset.size == 0) return failure(UpdateFailure::invalid_feed, "the installer's size is missing");
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return failure(UpdateFailure::network, target.parent_path().string() + ": " + ec.message());
  const fs::path part = partial_path(target);
  std::uint64_t have = 0;
  // With no partial file yet, file_size sets ec and have stays 0.
  if (const auto size = fs::file_size(part, ec); !ec) have = size;
  // A partial file longer than the installer cannot be continued; one of
  // exactly its length only needs checking.
  if (have > asset.size) {
    fs::remove(part, ec);
    have = 0;
  }
  // For a signed size of 1000: 1200 bytes on disk were removed above and are fetched anew, 400 are
  // left for the client to continue, and 1000 go straight to the checks below.
  if (have != asset.size) {
    if (auto done = client.download(asset.url, part, kDownloadLimit, asset.size); !done) {
      // An answer longer than the signed size is not the installer: what
      // arrived of it goes.
      if (done.error() == too_long_text(asset.url, asset.size)) {
        fs::remove(part, ec);
        return failure(UpdateFailure::checksum, "more than " + std::to_string(asset.size) + " bytes");
      }
      // Other download errors keep the partial file, so the next check for this release can
      // continue it.
      return failure(UpdateFailure::network, done.error());
    }
  }
  const auto written = fs::file_size(part, ec);
  if (ec) return failure(UpdateFailure::network, part.string() + ": " + ec.message());
  if (written != asset.size) {
    fs::remove(part, ec);
    return failure(UpdateFailure::checksum,
                   std::to_string(written) + " bytes instead of " + std::to_string(asset.size));
  }
  const auto digest = file_sha256(part);
  if (!digest) return failure(UpdateFailure::network, part.string() + ": cannot be read back");
  if (!digest_matches(*digest, asset.sha256)) {
    // If it stayed, a partial file of full length with wrong bytes would skip the download at
    // every later check and fail here again.
    fs::remove(part, ec);
    return failure(UpdateFailure::checksum, "SHA-256 " + *digest + " instead of " + asset.sha256);
  }
  // The bits add up to 0755 and replace the mode the file was created with.
  if (platform.name != "windows") {
    fs::permissions(part, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);
    if (ec) return failure(UpdateFailure::network, part.string() + ": " + ec.message());
  }
  // On disk before it bears the name start-up runs, so that a crash cannot
  // leave a runnable name on a short file.
  if (!sync_file(part)) return failure(UpdateFailure::network, part.string() + ": cannot be synced");
  fs::rename(part, target, ec);
  if (ec) return failure(UpdateFailure::network, target.string() + ": " + ec.message());
  // The new name is an entry of the folder, which the file's own sync does not cover.
  core::fs::sync_folder(target.parent_path());
  return std::nullopt;
}

std::optional<Failure> stage_update(const HttpClient& client, const fs::path& update_dir, const Manifest& manifest,
                                    const Asset& asset, const UpdatePlatform& platform) {
  std::error_code ec;
  fs::create_directories(update_dir, ec);
  // Trouble with the folder itself is download_from_site; trouble with files inside it is reported
  // by download_update as network.
  if (ec || !fs::is_directory(update_dir)) {
    return failure(UpdateFailure::download_from_site, update_dir.string() + ": " + ec.message());
  }
  const fs::path target = update_dir / installer_file_name(platform, manifest.version);
  // Earlier installers go before the new download starts, and so do the
  // partial downloads of other releases; this release's own is continued.
  std::vector<fs::path> earlier;
  for (fs::directory_iterator it(update_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    // An installer already staged for this same version matches too and is removed.
    const bool installer = has_installer_extension(entry.filename().string(), platform);
    const bool other_part = file_extension(entry.filename().string()) == "part" && entry != partial_path(target);
    if (installer || other_part) earlier.push_back(entry);
  }
  // Removal waits until the listing is done, because it is unspecified whether a running directory
  // iterator sees changes to its folder.
  for (const fs::path& entry : earlier) {
    std::error_code ignored;
    fs::remove(entry, ignored);
  }
  return download_update(client, asset, target, platform);
}

CheckOutcome check_for_update(const HttpClient& client, const FeedSource& feed, const fs::path& update_dir,
                              const std::function<void()>& on_download_start) {
  auto manifest_bytes = client.fetch_bytes(feed.manifest_url, kFetchLimit, kMaxManifestBytes);
  if (!manifest_bytes) return failure(UpdateFailure::network, manifest_bytes.error());
  auto signature = client.fetch_bytes(signature_url(feed.manifest_url), kFetchLimit, kMaxSignatureBytes);
  if (!signature) return failure(UpdateFailure::network, signature.error());
  // Checked over the bytes as received and before they are parsed, so the manifest reader sees
  // only signed text.
  if (!verify_manifest_signature(feed.key, *manifest_bytes, *signature)) {
    return failure(UpdateFailure::signature, "the signature does not verify the manifest");
  }
  auto manifest = read_manifest(*manifest_bytes);
  if (!manifest) return failure(UpdateFailure::invalid_feed, manifest.error());
  const std::optional<Asset>& asset = feed.platform->asset(manifest->platforms);
  if (!asset) return failure(UpdateFailure::no_build, "no " + std::string(feed.platform->name) + " installer");
  // The size bounds the download: a feed that does not give it is refused
  // whatever it offers.
  if (asset->size == 0) return failure(UpdateFailure::invalid_feed, "the installer's size is missing");
  const auto offered = parse_version(manifest->version);
  const auto running = parse_version(feed.running_version);
  // A running version that does not parse, such as "dev", ends here too, since no order can be
  // told.
  if (!offered || !running) return failure(UpdateFailure::invalid_feed, "version " + manifest->version);
  // An equal or older offer stops before the callback and before the folder is touched.
  if (!is_newer_version(*offered, *running)) return UpToDate{};
  if (on_download_start) on_download_start();
  if (auto failed = stage_update(client, update_dir, *manifest, *asset, *feed.platform)) return std::move(*failed);
  return AvailableUpdate{manifest->version, manifest->notes};
}

}  // namespace quarnel::updater
