// Binary workbooks (XLSB): the same package as XLSX, with parts made of
// binary records instead of XML. A record is a type (one or two bytes, seven
// bits each) and a size (up to four bytes, seven bits each) followed by that
// many bytes. Only the records that name sheets and hold values are read:
//   workbook.bin       BrtBundleSh (156): sheet state, tab id, relationship id, name
//   sharedStrings.bin  BrtSSTItem (19): flags byte, then the text
//   sheetN.bin         BrtRowHdr (0): row number; BrtCellSt (6) and
//                      BrtFmlaString (8): column, style, text; BrtCellIsst (7):
//                      column, style, shared-string index; BrtCellRString (62):
//                      column, style, flags byte, text; the number, boolean and
//                      error cells (BrtCellRk 2, BrtCellError 3, BrtCellBool 4,
//                      BrtCellReal 5, BrtFmlaNum 9, BrtFmlaBool 10, BrtFmlaError 11)
//                      give their display text
// Texts are a 32-bit count of UTF-16 code units and the units, little-endian.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/encoding/utf8.h"
#include "crawler/workbook_parts.h"

namespace quarnel::crawler::workbook {

namespace {

constexpr std::uint32_t kRowHeader = 0;
constexpr std::uint32_t kCellString = 6;
constexpr std::uint32_t kCellSharedString = 7;
constexpr std::uint32_t kFormulaString = 8;
constexpr std::uint32_t kSharedStringItem = 19;
constexpr std::uint32_t kCellRichString = 62;
constexpr std::uint32_t kBundleSheet = 156;
constexpr std::uint32_t kCellRk = 2;
constexpr std::uint32_t kCellError = 3;
constexpr std::uint32_t kCellBool = 4;
constexpr std::uint32_t kCellReal = 5;
constexpr std::uint32_t kFormulaNumber = 9;
constexpr std::uint32_t kFormulaBool = 10;
constexpr std::uint32_t kFormulaError = 11;

class RecordReader {
 public:
  explicit RecordReader(std::string_view data) : data_(data) {}

  // False at the end of the data; `error` is set for a cut-off record.
  bool next(std::uint32_t& type, std::string_view& body) {
    if (pos_ >= data_.size()) return false;
    std::uint32_t t = byte();
    if (t & 0x80) {
      if (pos_ >= data_.size()) return truncated();
      t = (t & 0x7F) | ((byte() & 0x7Fu) << 7);
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= data_.size()) return truncated();
      std::uint32_t b = byte();
      size |= (b & 0x7F) << (7 * i);
      if (!(b & 0x80)) break;
    }
    if (size > data_.size() - pos_) return truncated();
    type = t;
    body = data_.substr(pos_, size);
    pos_ += size;
    return true;
  }

  bool failed() const { return failed_; }

 private:
  std::uint32_t byte() { return static_cast<unsigned char>(data_[pos_++]); }
  bool truncated() {
    failed_ = true;
    return false;
  }
  std::string_view data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

std::optional<std::uint32_t> u32(std::string_view body, std::size_t at) {
  if (at + 4 > body.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(body[at + i]);
  return v;
}

// A length-prefixed UTF-16LE text at `at`, as UTF-8; `at` moves past it. The
// count 0xFFFFFFFF marks an absent text (given as empty).
std::optional<std::string> wide_string(std::string_view body, std::size_t& at) {
  auto count = u32(body, at);
  if (!count) return std::nullopt;
  at += 4;
  if (*count == 0xFFFFFFFFu) return std::string();
  if (*count > (body.size() - at) / 2) return std::nullopt;
  std::string out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    char32_t unit = static_cast<unsigned char>(body[at]) | (static_cast<unsigned char>(body[at + 1]) << 8);
    at += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < *count) {
      char32_t low = static_cast<unsigned char>(body[at]) | (static_cast<unsigned char>(body[at + 1]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        at += 2;
        ++i;
        core::append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        continue;
      }
    }
    core::append_utf8(unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit, out);
  }
  return out;
}

std::string number_text(double value) {
  char out[64];
  std::snprintf(out, sizeof out, "%.15g", value);
  return out;
}

// The display text of a number, boolean or error cell body (past the column
// and the style); none for another record or a short body.
std::optional<std::string> value_text(std::uint32_t type, std::string_view body) {
  constexpr std::size_t at = 8;
  switch (type) {
    case kCellRk: {
      auto rk = u32(body, at);
      if (!rk) return std::nullopt;
      double value;
      if (*rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(*rk) >> 2);
      } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(*rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
      }
      if (*rk & 1) value /= 100;
      return number_text(value);
    }
    case kCellReal:
    case kFormulaNumber: {
      if (body.size() < at + 8) return std::nullopt;
      double value;
      std::memcpy(&value, body.data() + at, sizeof value);
      return number_text(value);
    }
    case kCellBool:
    case kFormulaBool:
      if (body.size() < at + 1) return std::nullopt;
      return std::string(body[at] ? "TRUE" : "FALSE");
    case kCellError:
    case kFormulaError:
      if (body.size() < at + 1) return std::nullopt;
      return std::string("#ERROR");
    default:
      return std::nullopt;
  }
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

core::Result<void, std::string> read_xlsb(const std::string& path, const SheetCells& sheet_cells) {
  auto zip = ZipArchive::open(path);
  if (!zip) return core::fail(std::move(zip).error());
  const std::string part = workbook_part(*zip, "xl/workbook.bin");
  auto workbook = zip->read(part);
  if (!workbook) return core::fail(std::move(workbook).error());
  if (!*workbook) return core::fail(path + " is not a binary workbook (no " + part + ")");
  auto rels = read_relationships(*zip, part);
  if (!rels) return core::fail(std::move(rels).error());
  auto bad = [&](const std::string& member) {
    return core::Result<void, std::string>(core::fail(path + ": malformed record in " + member));
  };

  std::vector<std::string> shared;
  {
    std::string sst_part;
    for (const auto& [id, rel] : *rels) {
      if (ends_with(rel.type, "/sharedStrings")) sst_part = rel.target;
    }
    if (sst_part.empty()) sst_part = "xl/sharedStrings.bin";
    auto sst = zip->read(sst_part);
    if (!sst) return core::fail(std::move(sst).error());
    if (*sst) {
      RecordReader records(**sst);
      std::uint32_t type;
      std::string_view body;
      while (records.next(type, body)) {
        if (type != kSharedStringItem) continue;
        std::size_t at = 1;  // past the flags byte
        auto text = wide_string(body, at);
        if (!text) return bad(sst_part);
        shared.push_back(std::move(*text));
      }
      if (records.failed()) return bad(sst_part);
    }
  }

  std::vector<std::string> sheet_parts;
  {
    RecordReader records(**workbook);
    std::uint32_t type;
    std::string_view body;
    while (records.next(type, body)) {
      if (type != kBundleSheet) continue;
      std::size_t at = 8;  // past the state and the tab id
      auto rel_id = wide_string(body, at);
      if (!rel_id) return bad(part);
      auto rel = rels->find(*rel_id);
      if (rel != rels->end() && ends_with(rel->second.type, "/worksheet")) {
        sheet_parts.push_back(rel->second.target);
      }
    }
    if (records.failed()) return bad(part);
  }

  for (const std::string& sheet_part : sheet_parts) {
    auto sheet = zip->read(sheet_part);
    if (!sheet) return core::fail(std::move(sheet).error());
    if (!*sheet) return core::fail(path + ": missing worksheet " + sheet_part);
    std::vector<Cell> cells;
    std::uint64_t row = 0;
    RecordReader records(**sheet);
    std::uint32_t type;
    std::string_view body;
    while (records.next(type, body)) {
      if (type == kRowHeader) {
        auto r = u32(body, 0);
        if (!r) return bad(sheet_part);
        row = *r;
        continue;
      }
      if (type != kCellString && type != kCellSharedString && type != kFormulaString &&
          type != kCellRichString) {
        if (auto value = value_text(type, body)) {
          auto column = u32(body, 0);
          if (!column) return bad(sheet_part);
          cells.push_back({row, *column, std::move(*value), false});
        }
        continue;
      }
      auto column = u32(body, 0);
      if (!column) return bad(sheet_part);
      std::size_t at = 8;  // past the column and the style
      if (type == kCellRichString) ++at;  // past the flags byte
      if (type == kCellSharedString) {
        auto index = u32(body, at);
        if (!index) return bad(sheet_part);
        if (*index < shared.size()) cells.push_back({row, *column, shared[*index]});
      } else {
        auto text = wide_string(body, at);
        if (!text) return bad(sheet_part);
        cells.push_back({row, *column, std::move(*text)});
      }
    }
    if (records.failed()) return bad(sheet_part);
    if (!sheet_cells(cells)) return {};
  }
  return {};
}

}  // namespace quarnel::crawler::workbook
