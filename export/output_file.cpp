#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>
#include <mutex>
#include <random>
#include <set>

#include "core/fs/confined_folder.h"
#include "core/fs/link_target.h"

namespace quarnel::exporting {

namespace fs = std::filesystem;

core::CoreError io_error(const fs::path& path, int error) {
  const std::error_code code(error, std::generic_category());
  return core::CoreError::io(path.string() + ": " + code.message(), code);
}

IoStatus create_folders(const fs::path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return core::fail(core::CoreError::io(folder.string() + ": " + ec.message(), ec));
  return {};
}

IoStatus create_parent_folders(const fs::path& path) { return create_folders(path.parent_path()); }

namespace {

std::string random_suffix() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < 10; ++i) out += digits[engine() % 36];
  return out;
}

// The temporary names of the outputs that are neither committed nor dropped.
struct UnfinishedOutputs {
  std::mutex mutex;
  std::set<fs::path> temporaries;
};

UnfinishedOutputs& unfinished() {
  static auto* outputs = new UnfinishedOutputs();  // never destroyed: threads may outlive the statics
  return *outputs;
}

void remember(const fs::path& temp) {
  UnfinishedOutputs& outputs = unfinished();
  std::lock_guard lock(outputs.mutex);
  outputs.temporaries.insert(temp);
}

}  // namespace

void discard_unfinished_outputs() {
  UnfinishedOutputs& outputs = unfinished();
  std::lock_guard lock(outputs.mutex);
  for (const fs::path& temp : outputs.temporaries) {
    std::error_code ec;
    fs::remove(temp, ec);
  }
  outputs.temporaries.clear();
}

void OutputFile::forget() {
  if (temp_.empty()) return;
  UnfinishedOutputs& outputs = unfinished();
  std::lock_guard lock(outputs.mutex);
  outputs.temporaries.erase(temp_);
}

namespace {

// Where an output named `path` goes (the header says why).
struct Placement {
  fs::path replaced;             // the regular file (or free name) a commit renames over; empty: in place
  fs::path opened;               // in place: the name opened for writing
  int descriptor = -1;           // in place: this program's own descriptor the name reaches
  std::optional<mode_t> mode;    // the permissions of the regular file replaced
};

// A regular file or a free name at `at`: replaced by the commit.
Placement replacing(fs::path at, std::optional<mode_t> mode = std::nullopt) {
  return Placement{std::move(at), {}, -1, mode};
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `folder` (a canonical path) is a process's descriptor folder:
// /proc/<pid>/fd or /proc/<pid>/task/<tid>/fd. `own` tells whether the
// process is this one.
bool is_descriptor_folder(const fs::path& folder, bool& own) {
  std::vector<std::string> parts;
  for (const fs::path& part : folder) parts.push_back(part.string());
  const bool direct = parts.size() == 4 && parts[3] == "fd";
  const bool task = parts.size() == 6 && parts[3] == "task" && all_digits(parts[4]) && parts[5] == "fd";
  if (parts.size() < 4 || parts[0] != "/" || parts[1] != "proc" || !all_digits(parts[2]) || !(direct || task)) {
    return false;
  }
  own = parts[2] == std::to_string(::getpid());
  return true;
}

// Where the chain of links at `path` enters a process's descriptor folder
// (/dev/stdout leads to /proc/self/fd/1, /dev/fd/1 is /proc/self/fd/1):
// that step, as the descriptor's number when it is this program's own.
struct DescriptorStep {
  fs::path at;
  int own = -1;
};

std::optional<DescriptorStep> descriptor_step(const fs::path& path) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  fs::path at = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::error_code ec;
    const fs::path folder = fs::canonical(at.has_parent_path() ? at.parent_path() : fs::path("."), ec);
    if (ec) return std::nullopt;
    at = folder / at.filename();
    bool own = false;
    if (is_descriptor_folder(folder, own)) {
      const std::string number = at.filename().string();
      if (!all_digits(number) || number.size() > 9) return std::nullopt;
      return DescriptorStep{at, own ? std::stoi(number) : -1};
    }
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return std::nullopt;
    fs::path next = fs::read_symlink(at, ec);
    if (ec) return std::nullopt;
    at = next.is_absolute() ? next : folder / next;
  }
  return std::nullopt;
}

// The placement of what `st` describes, found at `at` (the name, or where
// its links lead).
core::Result<Placement, core::CoreError> placement_by_type(const fs::path& path, const fs::path& at,
                                                           const struct stat& st) {
  if (S_ISREG(st.st_mode)) return replacing(at, st.st_mode & 07777);
  if (S_ISDIR(st.st_mode)) return core::fail(io_error(path, EISDIR));
  if (S_ISSOCK(st.st_mode)) return core::fail(core::CoreError::io(path.string() + ": a socket cannot take an output"));
  if (S_ISLNK(st.st_mode)) {
    return core::fail(core::CoreError::io(path.string() + ": changed while it was looked at; nothing was written"));
  }
  return Placement{{}, at, -1, std::nullopt};
}

core::Result<Placement, core::CoreError> placement_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return replacing(path);
    return core::fail(io_error(path, errno));
  }
  // A name in a held folder (a remote caller's output) keeps to that folder:
  // a link there is replaced, never followed out, and only a regular file
  // is ever written.
  const bool held = core::fs::is_beneath_descriptor_path(path);
  if (held && S_ISLNK(st.st_mode)) return replacing(path);
  if (held && !S_ISREG(st.st_mode)) {
    return core::fail(core::CoreError::io(path.filename().string() + ": not a regular file; nothing was written"));
  }
  if (!S_ISLNK(st.st_mode)) return placement_by_type(path, path, st);
  if (auto step = descriptor_step(path)) {
    // This program's own descriptor (standard output redirected to a file
    // with >>) is written through where it stands: reopened, the file
    // would be written from its start, and renamed over, replaced.
    if (step->own >= 0) return Placement{{}, {}, step->own, std::nullopt};
    // Another program's: what it leads to decides, as for any link.
    if (::stat(step->at.c_str(), &st) != 0) return core::fail(io_error(path, errno));
    if (!S_ISREG(st.st_mode)) return placement_by_type(path, step->at, st);
  }
  // The file the link leads to is the one replaced; a link to nothing
  // gets its file made where it points. What is checked is what the
  // commit renames over.
  auto target = core::fs::link_target(path);
  if (!target) return core::fail(io_error(path, target.error().value()));
  if (::lstat(target->c_str(), &st) != 0) {
    if (errno == ENOENT) return replacing(std::move(*target));
    return core::fail(io_error(path, errno));
  }
  return placement_by_type(path, *target, st);
}

// This program's descriptor `descriptor`, taken for writing where it stands.
core::Result<int, core::CoreError> take_own_descriptor(const fs::path& path, int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return core::fail(io_error(path, errno));
  if ((flags & O_ACCMODE) == O_RDONLY) {
    return core::fail(core::CoreError::io(path.string() + ": open for reading only; nothing was written"));
  }
  const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return core::fail(io_error(path, errno));
  return fd;
}

// A device or FIFO, opened for writing without truncation (a device has
// no length to cut, a FIFO none to keep).
core::Result<int, core::CoreError> open_in_place(const fs::path& at, const fs::path& path) {
  // Not blocking on a FIFO nobody reads: that is refused, not waited on.
  const int fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENXIO) return core::fail(core::CoreError::io(path.string() + ": nothing reads this FIFO"));
    return core::fail(io_error(path, errno));
  }
  // A regular file put there since it was looked at would be written
  // over without being cut to its new length: refused instead.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return core::fail(core::CoreError::io(path.string() + ": changed while it was opened; nothing was written"));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return core::fail(io_error(path, error));
  }
  return fd;
}

}  // namespace

core::Result<OutputFile, core::CoreError> OutputFile::create(const fs::path& path, bool reserve_only) {
  auto placement = placement_of(path);
  if (!placement) return core::fail(std::move(placement).error());
  const bool in_place = placement->replaced.empty();
  int in_place_fd = -1;
  if (in_place) {
    auto opened = placement->descriptor >= 0 ? take_own_descriptor(path, placement->descriptor)
                                             : open_in_place(placement->opened, path);
    if (!opened) return core::fail(std::move(opened).error());
    if (!reserve_only) {
      OutputFile file(path, {}, {}, *opened);
      file.buffer_.reserve(kBufferSize);
      return file;
    }
    in_place_fd = *opened;
  }
  // A reservation for a name written in place cannot sit beside it (/dev).
  std::error_code ec;
  fs::path folder = in_place ? fs::temp_directory_path(ec) : placement->replaced.parent_path();
  if (ec) folder = "/tmp";
  const std::string name = (in_place ? path : placement->replaced).filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = folder / ("." + name + "." + random_suffix() + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, in_place ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int error = errno;
      if (in_place_fd >= 0) ::close(in_place_fd);
      return core::fail(io_error(path, error));
    }
    // A file replaced keeps its permissions (a private one stays private).
    if (placement->mode && ::fchmod(fd, *placement->mode) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return core::fail(io_error(path, error));
    }
    remember(temp);
    if (reserve_only) {
      ::close(fd);
      OutputFile file(path, placement->replaced, temp, -1);
      file.in_place_fd_ = in_place_fd;
      return file;
    }
    OutputFile file(path, placement->replaced, temp, fd);
    file.buffer_.reserve(kBufferSize);
    return file;
  }
  if (in_place_fd >= 0) ::close(in_place_fd);
  return core::fail(io_error(path, EEXIST));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : final_(std::move(other.final_)),
      replaced_(std::move(other.replaced_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      in_place_fd_(std::exchange(other.in_place_fd_, -1)),
      committed_(std::exchange(other.committed_, true)),
      buffer_(std::move(other.buffer_)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (in_place_fd_ >= 0) ::close(in_place_fd_);
  if (!committed_ && !temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    forget();
  }
}

IoStatus OutputFile::flush_buffer() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(io_error(final_, errno));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return {};
}

IoStatus OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
    if (bytes.size() >= kBufferSize) {
      buffer_.assign(bytes);
      return flush_buffer();
    }
  }
  buffer_.append(bytes);
  return {};
}

IoStatus OutputFile::copy_reserved_in_place() {
  const int from = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return core::fail(io_error(final_, errno));
  fd_ = std::exchange(in_place_fd_, -1);
  IoStatus copied;
  for (;;) {
    buffer_.resize(kBufferSize);
    const ssize_t n = ::read(from, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      copied = core::fail(io_error(final_, errno));
      break;
    }
    buffer_.resize(static_cast<std::size_t>(n));
    if (n == 0) break;
    if (copied = flush_buffer(); !copied) break;
  }
  ::close(from);
  return copied;
}

IoStatus OutputFile::commit() {
  if (in_place_fd_ >= 0) {
    if (auto copied = copy_reserved_in_place(); !copied) return copied;
  }
  if (fd_ >= 0) {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return core::fail(io_error(final_, errno));
  }
  if (in_place()) {
    committed_ = true;
    if (!temp_.empty()) {
      std::error_code ec;
      fs::remove(temp_, ec);
      forget();
    }
    return {};
  }
  // What stands under the name now must still be a file to replace: a
  // device or FIFO put there meanwhile is never renamed over.
  struct stat st {};
  if (::lstat(replaced_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return core::fail(core::CoreError::io(final_.string() + ": no longer a regular file; nothing was written"));
  }
  if (::rename(temp_.c_str(), replaced_.c_str()) != 0) return core::fail(io_error(final_, errno));
  committed_ = true;
  forget();
  return {};
}

IoStatus write_output_file(const fs::path& path, std::string_view bytes) {
  auto file = OutputFile::create(path);
  if (!file) return core::fail(std::move(file).error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace quarnel::exporting
