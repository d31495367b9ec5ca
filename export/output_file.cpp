#include "export/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <set>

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

core::Result<OutputFile, core::CoreError> OutputFile::create(const fs::path& path, bool reserve_only) {
  const fs::path folder = path.parent_path();
  const std::string name = path.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = folder / ("." + name + "." + random_suffix() + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return core::fail(io_error(path, errno));
    }
    remember(temp);
    if (reserve_only) {
      ::close(fd);
      return OutputFile(path, temp, -1);
    }
    OutputFile file(path, temp, fd);
    file.buffer_.reserve(kBufferSize);
    return file;
  }
  return core::fail(io_error(path, EEXIST));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : final_(std::move(other.final_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)),
      buffer_(std::move(other.buffer_)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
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

IoStatus OutputFile::commit() {
  if (fd_ >= 0) {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return core::fail(io_error(final_, errno));
  }
  if (::rename(temp_.c_str(), final_.c_str()) != 0) return core::fail(io_error(final_, errno));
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
