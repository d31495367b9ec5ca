// An export file written under a hidden temporary name beside its final path
// and moved there only when complete, so a failed or interrupted export never
// leaves a half-written file under the name the user asked for (an earlier
// file of that name stays until the new one replaces it). Writes go through
// a 64 KiB buffer.
//
// What the name holds decides where the bytes go, and nothing but a regular
// file is ever renamed over:
// - nothing, or a regular file: replaced as above, the new file with the
//   old one's permissions;
// - a symbolic link (a chain of them) to a regular file or to nothing: the
//   file it leads to is replaced as above, and the link stays a link;
// - a device, a FIFO, or a link to one (a pipe being read): written in
//   place, as a stream is, since it cannot be replaced; a FIFO that nothing
//   reads is refused rather than waited on;
// - a link to one of this program's own descriptors (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N): written through that descriptor where it
//   stands, so that standard output redirected to a file with >> keeps
//   what the file held;
// - a folder, a socket: refused, naming the path.
// A name beneath a held folder (core/fs/confined_folder.h: a remote caller's
// output) keeps to that folder: a link there is replaced, never followed,
// and anything else that is not a regular file is refused.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::exporting {

using IoStatus = core::Result<void, core::CoreError>;

// Creates the parent folder of `path` with its missing ancestors when the
// path has one. Errors: Io with the system's text.
IoStatus create_parent_folders(const std::filesystem::path& path);
// Creates `folder` itself with its missing ancestors.
IoStatus create_folders(const std::filesystem::path& folder);

// An Io error for a system error number, naming the path.
core::CoreError io_error(const std::filesystem::path& path, int error);

// Removes the temporary file of every export still being written, for a
// program that ends while exports run (its threads do not get to clean up
// after themselves). Such an export can no longer commit: it fails with the
// error of its missing file. Exports begun later are not affected.
void discard_unfinished_outputs();

// The whole of a small output (a comparison, a prompt, a template) as one
// OutputFile: written beside `path` and moved there when complete, so that
// a failed write leaves no cut file under the name and an earlier file of
// that name as it was. The parent folder must exist.
IoStatus write_output_file(const std::filesystem::path& path, std::string_view bytes);

class OutputFile {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Reserves a fresh temporary name beside the file `path` leads to
  // (created exclusively) and, unless `reserve_only`, opens it for writing.
  // A name written in place is opened here; with `reserve_only` the
  // temporary name is then in the system's temporary folder, and its bytes
  // are copied to the name at commit.
  static core::Result<OutputFile, core::CoreError> create(const std::filesystem::path& path,
                                                          bool reserve_only = false);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  const std::filesystem::path& temp_path() const { return temp_; }
  const std::filesystem::path& final_path() const { return final_; }

  IoStatus write(std::string_view bytes);
  // Whether the name is written in place rather than replaced.
  bool in_place() const { return replaced_.empty(); }
  // Flushes, closes and renames onto the final path (for a name written in
  // place: flushes and closes it).
  IoStatus commit();

 private:
  OutputFile(std::filesystem::path final_path, std::filesystem::path replaced, std::filesystem::path temp, int fd)
      : final_(std::move(final_path)), replaced_(std::move(replaced)), temp_(std::move(temp)), fd_(fd) {}
  IoStatus flush_buffer();
  IoStatus copy_reserved_in_place();

  void forget();  // leaves the registry of unfinished outputs

  std::filesystem::path final_;
  std::filesystem::path replaced_;  // the regular file a commit renames over (a link's target); empty: in place
  std::filesystem::path temp_;      // empty for a name written in place without a reservation
  int fd_ = -1;
  int in_place_fd_ = -1;  // a name written in place behind a reserved temporary file
  bool committed_ = false;
  std::string buffer_;
};

}  // namespace quarnel::exporting
