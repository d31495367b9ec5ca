/*
 * Splits delimited text into records with a single parser, read_record, templated over two
 * character sources: a string view in memory and a stream buffer. The callback functions parse a
 * whole view and hand out its fields one by one, while DelimitedReader parses one record per call
 * of next. Between those calls the place in the text is kept by the stream buffer itself, so the
 * stream must outlive the reader and nothing else may move its position.
 */
#include "crawler/delimited_text.h"

#include <string>

namespace quarnel::crawler {

namespace {

// Bytes are read as unsigned char, 0 to 255, so -1 cannot collide with one: a byte 0xFF stays
// text.
constexpr int kEnd = -1;

struct TextSource {
  std::string_view text;
  std::size_t i = 0;
  int peek() const { return i < text.size() ? static_cast<unsigned char>(text[i]) : kEnd; }
  int peek_next() const { return i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : kEnd; }
  void bump() { ++i; }
};

struct StreamSource {
  std::streambuf* buffer;
  int peek() const {
    const auto c = buffer->sgetc();
    return c == std::char_traits<char>::eof() ? kEnd : static_cast<unsigned char>(c);
  }
  // The character after the current one; the current one is consumed when the
  // caller bumps anyway, so reading ahead takes it here.
  int peek_next() {
    // Unlike in TextSource, looking ahead moves the buffer, so a bump must follow before the next
    // peek_next. For a doubled quote, this call takes the first quote, the first bump only clears
    // the flag, and the second bump takes the second quote.
    buffer->sbumpc();
    bumped_ahead = true;
    return peek();
  }
  void bump() {
    if (bumped_ahead) {
      bumped_ahead = false;
      return;
    }
    buffer->sbumpc();
  }
  bool bumped_ahead = false;
};

enum class Read { record, empty_line, end, too_long };

// One record into `fields` by the rules of the header; `empty_line` for a line
// with nothing on it.
template <class Source>
Read read_record(Source& in, char delimiter, std::size_t max_bytes, std::vector<std::string>& fields) {
  fields.clear();
  if (in.peek() == kEnd) return Read::end;
  std::size_t bytes = 0;
  bool record_has_content = false;
  std::string field;
  auto add = [&](int c) {
    // Counts the content of the whole record, without delimiters, line ends or enclosing quotes;
    // exactly max_bytes still passes.
    field += static_cast<char>(c);
    return ++bytes <= max_bytes;
  };
  auto is_end_of_field = [&](int c) { return c == kEnd || c == delimiter || c == '\n' || c == '\r'; };
  for (;;) {
    field.clear();
    if (in.peek() == '"') {
      in.bump();
      for (;;) {
        const int c = in.peek();
        if (c == kEnd) break;
        if (c == '"') {
          if (in.peek_next() == '"') {
            in.bump();
            in.bump();
            if (!add('"')) return Read::too_long;
            continue;
          }
          in.bump();
          break;
        }
        in.bump();
        if (!add(c)) return Read::too_long;
      }
      // Anything between the closing quote and the delimiter stays.
      while (!is_end_of_field(in.peek())) {
        const int c = in.peek();
        in.bump();
        if (!add(c)) return Read::too_long;
      }
      // Quotes alone count as content: a line holding just "" is a record with one empty field,
      // not an empty line.
      record_has_content = true;
    } else {
      while (!is_end_of_field(in.peek())) {
        const int c = in.peek();
        in.bump();
        if (!add(c)) return Read::too_long;
      }
      record_has_content = record_has_content || !field.empty();
    }
    const bool at_delimiter = in.peek() == delimiter;
    if (record_has_content || at_delimiter) fields.push_back(field);
    if (at_delimiter) {
      in.bump();
      record_has_content = true;
      // Text that ends right after a delimiter has a last empty field: "a," gives "a" and "".
      if (in.peek() == kEnd) fields.emplace_back();
      if (in.peek() == kEnd) return Read::record;
      continue;
    }
    // CRLF, a lone CR and a lone LF each count as one line end.
    if (in.peek() == '\r') in.bump();
    if (in.peek() == '\n') in.bump();
    return fields.empty() ? Read::empty_line : Read::record;
  }
}

}  // namespace

void for_each_delimited_field(std::string_view text, char delimiter,
                              const std::function<void(std::string_view field)>& visit) {
  for_each_delimited_record_field(text, delimiter, [&](std::string_view field, bool) { visit(field); });
}

void for_each_delimited_record_field(
    std::string_view text, char delimiter,
    const std::function<void(std::string_view field, bool first_of_record)>& visit) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TextSource in{text};
  std::vector<std::string> fields;
  for (;;) {
    // The cap exceeds the text's own size, so too_long cannot occur here. An empty line leaves
    // `fields` empty and visits nothing.
    const Read r = read_record(in, delimiter, text.size() + 1, fields);
    if (r == Read::end) return;
    // The views point into `fields`, which the next record refills: a visitor that keeps a field
    // must copy it.
    for (std::size_t i = 0; i < fields.size(); ++i) visit(fields[i], i == 0);
  }
}

DelimitedReader::DelimitedReader(std::istream& in, char delimiter, std::size_t max_record_bytes)
    : in_(in), delimiter_(delimiter), max_bytes_(max_record_bytes) {}

core::Result<bool, std::string> DelimitedReader::next(std::vector<std::string>& fields) {
  StreamSource in{in_.rdbuf()};
  if (!started_) {
    started_ = true;
    static constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    // Only a whole mark is skipped; a partial one is put back as text.
    std::string seen;
    for (unsigned char b : kBom) {
      if (in.peek() != b) break;
      seen += static_cast<char>(in.buffer->sbumpc());
    }
    if (!seen.empty() && seen.size() < 3) {
      // Last byte first, since each put-back moves the buffer one step back.
      for (auto it = seen.rbegin(); it != seen.rend(); ++it) in.buffer->sputbackc(*it);
    }
  }
  for (;;) {
    const Read r = read_record(in, delimiter_, max_bytes_, fields);
    if (r == Read::end) return false;
    if (r == Read::too_long) {
      // Empty lines are not counted, so this can differ from the line number. The stream is left
      // inside the long record, and another call would read on from there.
      return core::fail("record " + std::to_string(records_ + 1) + " is longer than " +
                        std::to_string(max_bytes_) + " bytes");
    }
    if (r == Read::record) {
      ++records_;
      return true;
    }
  }
}

}  // namespace quarnel::crawler
