// Splits the byte stream of the stdio transport into its newline-delimited
// messages. A line above the cap is never held in memory: its bytes are
// dropped as they come and the line is reported as too long once its end
// arrives, so the session answers it and reads on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::mcp {

inline constexpr std::size_t kMaxStdioLine = std::size_t{16} * 1024 * 1024;

struct FramedLine {
  std::string text;       // without the line end (LF or CR LF); empty when too long
  bool too_long = false;
};

class LineFramer {
 public:
  explicit LineFramer(std::size_t max_line = kMaxStdioLine) : max_line_(max_line) {}

  void feed(std::string_view bytes);
  // The next complete line; lines holding only blanks are skipped.
  std::optional<FramedLine> next();
  // At the end of input: the lines left, the last one also without a line
  // end; call until it gives none.
  std::optional<FramedLine> finish();

 private:
  std::optional<FramedLine> take(std::size_t end);

  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;  // first byte of the current line in buffer_
  std::size_t scan_ = 0;   // bytes before this offset hold no LF
  bool discarding_ = false;
};

// The answer to a line above the cap (its id cannot be known).
std::string too_long_message(std::size_t max_line);

}  // namespace quarnel::mcp
