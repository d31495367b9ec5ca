// Each decoder follows the standard's algorithm step by step. "Prepend a
// byte to the stream" becomes not advancing past it: the bytes a decoder
// hands back are always the ones just before the current position.
#include "core/encoding/cjk_decoders.h"

#include "core/encoding/cjk_index.h"
#include "core/encoding/utf8.h"

namespace quarnel::core::encoding_internal {
namespace {

// Appends U+FFFD, the replacement character, in UTF-8. Decoding goes on afterwards, so malformed
// input costs characters but does not stop a decoder.
inline void error(std::string& out) {
  out.append("\xEF\xBF\xBD");
}
inline bool in(uint8_t b, uint8_t lo, uint8_t hi) {
  return b >= lo && b <= hi;
}

// Copies the run of ASCII bytes at in[*i] and advances past it.
inline void copy_ascii(std::string_view s, size_t* i, std::string& out) {
  // The run is appended in one piece. It may be empty, and it may reach the end of the input, so
  // callers compare i with the size again before reading a lead byte.
  size_t j = *i;
  while (j < s.size() && static_cast<uint8_t>(s[j]) < 0x80) ++j;
  out.append(s.data() + *i, j - *i);
  *i = j;
}

// The cast matters because char may be signed: 0x81 would then be negative and fail the range
// checks. The index is not checked here.
inline uint8_t at(std::string_view s, size_t i) {
  return static_cast<uint8_t>(s[i]);
}

}  // namespace

// The second byte decides the length of a sequence: 0x30..0x39 starts the four-byte form, anything
// else is tried as two bytes.
void decode_gb18030(std::string_view s, std::string& out) {
  auto index = cjk_index(CjkIndex::kGb18030);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    copy_ascii(s, &i, out);
    if (i >= n) break;
    uint8_t first = at(s, i++);
    if (first == 0x80) {
      append_utf8(0x20AC, out);
      continue;
    }
    if (first == 0xFF) {
      error(out);
      continue;
    }
    // first is 0x81..0xFE.
    if (i >= n) {
      error(out);
      break;
    }
    uint8_t second = at(s, i);
    if (in(second, 0x30, 0x39)) {
      ++i;
      if (i >= n) {
        error(out);
        break;
      }
      uint8_t third = at(s, i);
      if (!in(third, 0x81, 0xFE)) {
        error(out);  // second and third go back to the stream
        // i stands on the third byte, so one step back reaches the second, which is an ASCII
        // digit. The bytes 81 30 41 thus give U+FFFD followed by "0A".
        i -= 1;
        continue;
      }
      ++i;
      if (i >= n) {
        error(out);
        break;
      }
      uint8_t fourth = at(s, i);
      if (!in(fourth, 0x30, 0x39)) {
        error(out);  // second, third and fourth go back
        i -= 2;
        continue;
      }
      ++i;
      // The four bytes act as digits with 126, 10, 126 and 10 possible values. For 90 30 81 30 the
      // pointer is 15 * 12600 = 189000, which stands for U+10000.
      uint32_t pointer = (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) +
                         (third - 0x81) * 10 + (fourth - 0x30);
      uint32_t cp = gb18030_ranges_code_point(pointer);
      if (cp == 0)
        error(out);
      else
        append_utf8(cp, out);
      continue;
    }
    ++i;
    // The trail bytes leave out 0x7F, and the larger offset closes that gap: 0x7E gives 62 and
    // 0x80 gives 63. The two ranges hold 63 + 127 = 190 values, the row length used below.
    uint32_t offset = second < 0x7F ? 0x40 : 0x41;
    uint32_t cp = 0;
    // Outside these ranges cp stays 0 and the table is not read, which keeps the pointer within
    // its rows.
    if (in(second, 0x40, 0x7E) || in(second, 0x80, 0xFE))
      cp = index[(first - 0x81) * 190 + (second - offset)];
    if (cp != 0) {
      append_utf8(cp, out);
      continue;
    }
    // An ASCII byte is handed back so that a stray lead does not swallow it: 81 3C gives U+FFFD
    // and then "<". A byte from 0x80 up is dropped together with the lead.
    if (second < 0x80) --i;
    error(out);
  }
}

void decode_big5(std::string_view s, std::string& out) {
  auto index = cjk_index(CjkIndex::kBig5);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    copy_ascii(s, &i, out);
    if (i >= n) break;
    uint8_t lead = at(s, i++);
    if (!in(lead, 0x81, 0xFE)) {
      error(out);
      continue;
    }
    if (i >= n) {
      error(out);
      break;
    }
    uint8_t byte = at(s, i++);
    // Here the gap runs from 0x7F to 0xA0, hence the offset 0x62: 0x7E gives 62 and 0xA1 gives 63.
    // A row has 63 + 94 = 157 cells.
    uint32_t offset = byte < 0x7F ? 0x40 : 0x62;
    if (in(byte, 0x40, 0x7E) || in(byte, 0xA1, 0xFE)) {
      // The bytes 88 62 give 7 * 157 + 34 = 1133, one of the pairs below. These are handled before
      // the lookup because a table entry yields a single code point. Their continue statements
      // leave the switch and go on with the outer loop.
      uint32_t pointer = (lead - 0x81) * 157 + (byte - offset);
      // Four pointers stand for a letter and a combining mark.
      switch (pointer) {
        case 1133:
          out.append("\xC3\x8A\xCC\x84");
          continue;  // U+00CA U+0304
        case 1135:
          out.append("\xC3\x8A\xCC\x8C");
          continue;  // U+00CA U+030C
        case 1164:
          out.append("\xC3\xAA\xCC\x84");
          continue;  // U+00EA U+0304
        case 1166:
          out.append("\xC3\xAA\xCC\x8C");
          continue;  // U+00EA U+030C
      }
      // A zero entry means the pointer is unassigned, and control falls through to the error
      // below.
      if (uint32_t cp = index[pointer]) {
        append_utf8(cp, out);
        continue;
      }
    }
    if (byte < 0x80) --i;
    error(out);
  }
}

void decode_euc_jp(std::string_view s, std::string& out) {
  auto jis0208 = cjk_index(CjkIndex::kJis0208);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    copy_ascii(s, &i, out);
    if (i >= n) break;
    uint8_t lead = at(s, i++);
    if (lead != 0x8E && lead != 0x8F && !in(lead, 0xA1, 0xFE)) {
      error(out);
      continue;
    }
    if (i >= n) {
      error(out);
      break;
    }
    uint8_t byte = at(s, i++);
    if (lead == 0x8E && in(byte, 0xA1, 0xDF)) {
      // Half-width katakana lie in one block, so no table is needed: 8E B1 gives 0xFF61 + 0x10 =
      // U+FF71.
      append_utf8(0xFF61 - 0xA1 + byte, out);
      continue;
    }
    bool jis0212 = false;
    // 0x8F announces a three-byte character from the other table. The second byte takes the place
    // of the lead and another one is read, after which both forms share the pointer arithmetic.
    if (lead == 0x8F && in(byte, 0xA1, 0xFE)) {
      jis0212 = true;
      lead = byte;
      if (i >= n) {
        error(out);
        break;
      }
      byte = at(s, i++);
    }
    uint32_t cp = 0;
    if (in(lead, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
      // Rows and cells both start at 0xA1. The bytes A4 A2 give 3 * 94 + 1 = 283, which is U+3042.
      uint32_t pointer = (lead - 0xA1) * 94 + byte - 0xA1;
      cp = jis0212 ? cjk_index(CjkIndex::kJis0212)[pointer] : jis0208[pointer];
    }
    if (cp != 0) {
      append_utf8(cp, out);
      continue;
    }
    // Only the byte read last can go back. For 8F A1 41 the first two are lost in one U+FFFD and
    // "A" is decoded next.
    if (byte < 0x80) --i;
    error(out);
  }
}

// Escape sequences switch the character set, so the meaning of a byte depends on what came before.
// state is the current step, and output_state remembers the set last chosen, to return to after a
// broken escape.
void decode_iso_2022_jp(std::string_view s, std::string& out) {
  enum State { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };
  auto jis0208 = cjk_index(CjkIndex::kJis0208);
  State state = kAscii, output_state = kAscii;
  uint8_t lead = 0;
  // True from a completed escape until something is decoded or reported as an error. A second
  // escape completed while it is still true adds a U+FFFD.
  bool output = false;
  const size_t n = s.size();
  // One step per byte, and a final step for the end of the stream.
  for (size_t i = 0; i <= n;) {
    const bool eof = i == n;
    // The final step has no byte to read; 0 only fills the variable, and the branches test eof
    // first.
    const uint8_t byte = eof ? 0 : at(s, i);
    switch (state) {
      case kAscii:
      case kRoman:
        if (eof) return;
        ++i;
        // The escape byte produces nothing yet. Bytes above 0x7F are errors in these two states,
        // and so are the shift controls 0x0E and 0x0F.
        if (byte == 0x1B) {
          state = kEscapeStart;
        } else if (byte <= 0x7F && byte != 0x0E && byte != 0x0F) {
          output = false;
          if (state == kRoman && byte == 0x5C)
            out.append("\xC2\xA5");  // U+00A5
          else if (state == kRoman && byte == 0x7E)
            out.append("\xE2\x80\xBE");  // U+203E
          else
            out.push_back(char(byte));
        } else {
          output = false;
          error(out);
        }
        break;
      case kKatakana:
        if (eof) return;
        ++i;
        if (byte == 0x1B) {
          state = kEscapeStart;
        } else if (in(byte, 0x21, 0x5F)) {
          output = false;
          append_utf8(0xFF61 - 0x21 + byte, out);
        } else {
          output = false;
          error(out);
        }
        break;
      case kLeadByte:
        if (eof) return;
        ++i;
        if (byte == 0x1B) {
          state = kEscapeStart;
        } else if (in(byte, 0x21, 0x7E)) {
          output = false;
          lead = byte;
          state = kTrailByte;
        } else {
          output = false;
          error(out);
        }
        break;
      case kTrailByte:
        if (eof) {
          state = kLeadByte;  // the end of the stream goes back, and ends it next step
          error(out);
          break;
        }
        ++i;
        if (byte == 0x1B) {
          // The unfinished pair costs one U+FFFD, but the escape is still honoured.
          state = kEscapeStart;
          error(out);
        } else if (in(byte, 0x21, 0x7E)) {
          state = kLeadByte;
          uint32_t cp = jis0208[(lead - 0x21) * 94 + byte - 0x21];
          if (cp == 0)
            error(out);
          else
            append_utf8(cp, out);
        } else {
          state = kLeadByte;
          error(out);
        }
        break;
      case kEscapeStart:
        if (!eof && (byte == 0x24 || byte == 0x28)) {
          ++i;
          lead = byte;
          state = kEscape;
        } else {
          // The byte (or the end) goes back to the stream.
          output = false;
          // The set chosen last applies again, and i has not moved, so the same byte is read once
          // more under that set.
          state = output_state;
          error(out);
        }
        break;
      case kEscape: {
        uint8_t l = lead;
        lead = 0;
        int next = -1;
        if (!eof) {
          // lead holds the escape's middle byte here, not half of a character. The two 0x24 forms
          // select the same double-byte table.
          if (l == 0x28 && byte == 0x42) next = kAscii;
          if (l == 0x28 && byte == 0x4A) next = kRoman;
          if (l == 0x28 && byte == 0x49) next = kKatakana;
          if (l == 0x24 && (byte == 0x40 || byte == 0x42)) next = kLeadByte;
        }
        if (next != -1) {
          ++i;
          state = output_state = static_cast<State>(next);
          bool was_output = output;
          output = true;
          // Two escapes with nothing between them are an error, though the switch has taken
          // effect: 1B 28 42 twice in a row gives one U+FFFD.
          if (was_output) error(out);
          break;
        }
        // lead (and byte) go back: lead is the byte just before i.
        --i;
        // After the step back the two bytes are read as ordinary text. In ASCII, 1B 28 41 gives
        // U+FFFD and then "(A".
        output = false;
        state = output_state;
        error(out);
        break;
      }
    }
  }
}

void decode_shift_jis(std::string_view s, std::string& out) {
  auto index = cjk_index(CjkIndex::kJis0208);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    copy_ascii(s, &i, out);
    if (i >= n) break;
    uint8_t lead = at(s, i++);
    if (lead == 0x80) {
      out.append("\xC2\x80");
      continue;
    }
    if (in(lead, 0xA1, 0xDF)) {
      append_utf8(0xFF61 - 0xA1 + lead, out);
      continue;
    }
    if (!in(lead, 0x81, 0x9F) && !in(lead, 0xE0, 0xFC)) {
      error(out);
      continue;
    }
    if (i >= n) {
      error(out);
      break;
    }
    uint8_t byte = at(s, i++);
    uint32_t offset = byte < 0x7F ? 0x40 : 0x41;
    // The leads come in two blocks, 0x81..0x9F and 0xE0..0xFC. The second offset joins them: 0x9F
    // gives row 30 and 0xE0 gives row 31.
    uint32_t lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
    if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFC)) {
      // A row has 63 + 125 = 188 cells. The bytes 82 A0 give 188 + 95 = 283, the same pointer and
      // character, U+3042, as A4 A2 in EUC-JP.
      uint32_t pointer = (lead - lead_offset) * 188 + byte - offset;
      // Computed before the table is consulted: F0 40 gives 47 * 188 = 8836 and so U+E000, and F9
      // FC gives 10715, the last one, U+E757.
      if (pointer >= 8836 && pointer <= 10715) {
        append_utf8(0xE000 - 8836 + pointer, out);  // user-defined rows: Private Use Area
        continue;
      }
      if (uint32_t cp = index[pointer]) {
        append_utf8(cp, out);
        continue;
      }
    }
    if (byte < 0x80) --i;
    error(out);
  }
}

void decode_euc_kr(std::string_view s, std::string& out) {
  auto index = cjk_index(CjkIndex::kEucKr);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    copy_ascii(s, &i, out);
    if (i >= n) break;
    uint8_t lead = at(s, i++);
    if (!in(lead, 0x81, 0xFE)) {
      error(out);
      continue;
    }
    if (i >= n) {
      error(out);
      break;
    }
    uint8_t byte = at(s, i++);
    if (in(byte, 0x41, 0xFE)) {
      // The trail range has no gap, so one offset is enough. The bytes B0 A1 give 47 * 190 + 96 =
      // 9026, which is U+AC00.
      if (uint32_t cp = index[(lead - 0x81) * 190 + (byte - 0x41)]) {
        append_utf8(cp, out);
        continue;
      }
    }
    // This covers a trail byte outside the range as well as one without a table entry; in both
    // cases an ASCII byte is decoded again by itself.
    if (byte < 0x80) --i;
    error(out);
  }
}

}  // namespace quarnel::core::encoding_internal
