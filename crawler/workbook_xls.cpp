// Legacy binary workbooks (BIFF, .xls) through FreeXL, in a child process.
// FreeXL takes string lengths from the file as they stand (a crafted one
// makes it read past its own buffers) and leaks on some malformed files:
// whatever it does to a hostile file stays in a process of its own, which
// hands the cells back through a pipe and ends. The reader here takes what
// comes within bounds; a child that stops without its last word refuses
// the file. The child is forked from a program with other threads: a lock
// one of them held at the fork (in malloc, in iconv) is never let go in
// the child, so a child silent for too long is stopped and the file
// refused, never waited for.
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crawler/workbook_parts.h"

namespace quarnel::crawler::workbook {

namespace {

std::string freexl_message(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "file not found";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "not an XLS file (no compound document header)";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "no workbook stream in the file";
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
    case FREEXL_CRAFTED_FILE: return "the file is corrupt";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "read error (truncated file?)";
    case FREEXL_INSUFFICIENT_MEMORY: return "out of memory";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return "unsupported character set";
    default: return "FreeXL error " + std::to_string(code);
  }
}

// What the child says, one frame at a time: a cell (row, column, whether
// it is text, its text), the end of a worksheet, a failure with its text,
// or the end of the workbook.
enum class Frame : char { cell = 'C', sheet_end = 'S', failure = 'F', done = 'D' };

// A cell's text is far below this in any workbook FreeXL reads (a BIFF8
// string holds at most 32767 characters); a longer one is the child gone
// wrong.
constexpr std::uint32_t kMaxFrameText = 1u << 20;

class ChildWriter {
 public:
  explicit ChildWriter(int fd) : fd_(fd) {}
  bool cell(std::uint32_t row, std::uint16_t column, bool is_text, std::string_view text) {
    char head[1 + 4 + 2 + 1 + 4];
    head[0] = static_cast<char>(Frame::cell);
    std::memcpy(head + 1, &row, 4);
    std::memcpy(head + 5, &column, 2);
    head[7] = is_text ? 1 : 0;
    const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kMaxFrameText));
    std::memcpy(head + 8, &size, 4);
    return put(head, sizeof head) && put(text.data(), size);
  }
  bool mark(Frame frame) {
    const char c = static_cast<char>(frame);
    return put(&c, 1);
  }
  bool failure(const std::string& message) {
    const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(message.size(), 4096));
    char head[5];
    head[0] = static_cast<char>(Frame::failure);
    std::memcpy(head + 1, &size, 4);
    return put(head, sizeof head) && put(message.data(), size);
  }
  bool flush() {
    std::size_t at = 0;
    while (at < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
  }

 private:
  bool put(const char* data, std::size_t size) {
    buffer_.append(data, size);
    return buffer_.size() < 65536 || flush();
  }
  int fd_;
  std::string buffer_;
};

// The child's whole work: FreeXL over the file, every value cell written
// out. Its failures are frames; what it cannot say, its end says.
void read_in_child(const std::string& path, ChildWriter& out) {
  const void* handle = nullptr;
  if (int rc = freexl_open(path.c_str(), &handle); rc != FREEXL_OK) {
    out.failure("cannot read " + path + " as an XLS workbook: " + freexl_message(rc));
    return;  // a handle half made is left to the end of the process
  }
  unsigned int sheets = 0;
  if (int rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets); rc != FREEXL_OK) {
    out.failure("cannot read " + path + " as an XLS workbook: " + freexl_message(rc));
    return;
  }
  for (unsigned int s = 0; s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    int rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(s));
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
      out.failure("cannot read worksheet " + std::to_string(s + 1) + " of " + path + ": " + freexl_message(rc));
      return;
    }
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
        bool sent = true;
        switch (value.type) {
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            if (value.value.text_value != nullptr) sent = out.cell(r, c, true, value.value.text_value);
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (value.value.text_value != nullptr) sent = out.cell(r, c, false, value.value.text_value);
            break;
          case FREEXL_CELL_INT:
            sent = out.cell(r, c, false, std::to_string(value.value.int_value));
            break;
          case FREEXL_CELL_DOUBLE: {
            char number[64];
            std::snprintf(number, sizeof number, "%.15g", value.value.double_value);
            sent = out.cell(r, c, false, number);
            break;
          }
          default:
            break;
        }
        if (!sent) return;  // the reader has gone
      }
    }
    if (!out.mark(Frame::sheet_end)) return;
  }
  freexl_close(handle);
  out.mark(Frame::done);
}

class PipeReader {
 public:
  PipeReader(int fd, std::chrono::milliseconds silence) : fd_(fd), silence_(silence) {}
  // Exactly `size` bytes, or false at the end of the pipe or once nothing
  // came for the silence allowed (timed_out).
  bool take(void* to, std::size_t size) {
    char* at = static_cast<char*>(to);
    while (size > 0) {
      if (begin_ == end_ && !fill()) return false;
      const std::size_t n = std::min(size, end_ - begin_);
      std::memcpy(at, buffer_ + begin_, n);
      begin_ += n;
      at += n;
      size -= n;
    }
    return true;
  }

  bool timed_out() const { return timed_out_; }

 private:
  bool fill() {
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(silence_.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        timed_out_ = true;
        return false;
      }
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      return true;
    }
  }
  int fd_;
  std::chrono::milliseconds silence_;
  bool timed_out_ = false;
  char buffer_[65536];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

std::string duration_text(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

std::mutex watch_mutex;
XlsChildWatch& current_watch() {
  static XlsChildWatch watch;
  return watch;
}

// The child's frames given to `sheet_cells`. None when the child said all
// it had to, or when `sheet_cells` stopped; the failure it named, or that
// it stopped without its last word or said nothing for `silence`.
// `last_word` tells that the child ended its frames as it should (done, or
// the failure it named), and is past its last write.
std::optional<std::string> take_frames(int fd, const std::string& path, const SheetCells& sheet_cells,
                                       std::chrono::milliseconds silence, bool& stopped, bool& last_word) {
  PipeReader in(fd, silence);
  const auto stopped_reading = [&] {
    return "cannot read " + path + " as an XLS workbook: " +
           (in.timed_out() ? "its reader said nothing for " + duration_text(silence) + " and was stopped"
                           : std::string("the file is corrupt (its reader stopped on it)"));
  };
  std::vector<Cell> cells;
  for (;;) {
    char kind = 0;
    if (!in.take(&kind, 1)) return stopped_reading();
    switch (static_cast<Frame>(kind)) {
      case Frame::cell: {
        std::uint32_t row = 0;
        std::uint16_t column = 0;
        char is_text = 0;
        std::uint32_t size = 0;
        if (!in.take(&row, 4) || !in.take(&column, 2) || !in.take(&is_text, 1) || !in.take(&size, 4) ||
            size > kMaxFrameText) {
          return stopped_reading();
        }
        std::string text(size, '\0');
        if (!in.take(text.data(), size)) return stopped_reading();
        cells.push_back({row, column, std::move(text), is_text != 0});
        break;
      }
      case Frame::sheet_end:
        if (!sheet_cells(cells)) {
          stopped = true;
          return std::nullopt;
        }
        cells.clear();
        break;
      case Frame::failure: {
        std::uint32_t size = 0;
        if (!in.take(&size, 4) || size > 4096) return stopped_reading();
        std::string message(size, '\0');
        if (!in.take(message.data(), size)) return stopped_reading();
        last_word = true;
        return message;
      }
      case Frame::done:
        last_word = true;
        return std::nullopt;
      default:
        return stopped_reading();
    }
  }
}

}  // namespace

XlsChildWatch set_xls_child_watch(XlsChildWatch watch) {
  std::lock_guard lock(watch_mutex);
  return std::exchange(current_watch(), std::move(watch));
}

core::Result<void, std::string> read_xls(const std::string& path, const SheetCells& sheet_cells) {
  XlsChildWatch watch;
  {
    std::lock_guard lock(watch_mutex);
    watch = current_watch();
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return core::fail("cannot read " + path + " as an XLS workbook: " + std::strerror(errno));
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return core::fail("cannot read " + path + " as an XLS workbook: " + std::strerror(error));
  }
  if (child == 0) {
    // What the library says of the file on its way down is not the
    // program's to show: the refusal is the reader's.
    ::close(ends[0]);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_IGN);
    if (watch.before_reading) watch.before_reading();
    ChildWriter out(ends[1]);
    read_in_child(path, out);
    out.flush();
    ::_exit(0);  // no exit handlers, no flush of the parent's buffers
  }
  ::close(ends[1]);
  bool stopped = false;
  bool last_word = false;
  std::optional<std::string> failed = take_frames(ends[0], path, sheet_cells, watch.silence, stopped, last_word);
  // A reader that stopped early, or a child that said something wrong or
  // nothing for too long, is not waited for to its end; one that gave its
  // last word is at its exit, and ends as it would.
  if (stopped || (failed && !last_word)) ::kill(child, SIGKILL);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (watch.ended) watch.ended(status);
  if (failed) return core::fail(std::move(*failed));
  return {};
}

}  // namespace quarnel::crawler::workbook
