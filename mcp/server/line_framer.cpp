#include "mcp/server/line_framer.h"

namespace quarnel::mcp {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

void LineFramer::feed(std::string_view bytes) {
  // Drop consumed bytes before growing, so the buffer holds at most one
  // line in progress plus what arrived with it.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    scan_ -= start_;
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<FramedLine> LineFramer::take(std::size_t end) {
  std::string_view line(buffer_.data() + start_, end - start_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  FramedLine framed;
  framed.too_long = discarding_ || line.size() > max_line_;
  if (!framed.too_long) framed.text = std::string(line);
  discarding_ = false;
  return framed;
}

std::optional<FramedLine> LineFramer::next() {
  while (true) {
    auto newline = buffer_.find('\n', scan_);
    if (newline == std::string::npos) {
      // One more byte than the cap may be a CR before the LF.
      if (buffer_.size() - start_ > max_line_ + 1) {
        discarding_ = true;
        buffer_.clear();
        start_ = 0;
      }
      scan_ = buffer_.size();
      return std::nullopt;
    }
    auto line = take(newline);
    start_ = newline + 1;
    scan_ = start_;
    if (line->too_long || !is_blank(line->text)) return line;
  }
}

std::optional<FramedLine> LineFramer::finish() {
  if (auto line = next()) return line;
  if (!discarding_ && is_blank(std::string_view(buffer_).substr(start_))) return std::nullopt;
  auto line = take(buffer_.size());
  buffer_.clear();
  start_ = scan_ = 0;
  return line;
}

std::string too_long_message(std::size_t max_line) {
  return "Invalid Request: a message must not be longer than " + std::to_string(max_line) +
         " bytes";
}

}  // namespace quarnel::mcp
