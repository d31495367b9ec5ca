// Legacy binary workbooks (BIFF, .xls) through FreeXL.
#include <freexl.h>

#include <cstdio>

#include "crawler/workbook_parts.h"

namespace quarnel::crawler::workbook {

namespace {

std::string freexl_message(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "file not found";
    case FREEXL_INVALID_CFBF_HEADER: return "not an XLS file (no compound document header)";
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

}  // namespace

core::Result<void, std::string> read_xls(const std::string& path, const SheetCells& sheet_cells) {
  const void* handle = nullptr;
  if (int rc = freexl_open(path.c_str(), &handle); rc != FREEXL_OK) {
    if (handle != nullptr) freexl_close(handle);
    return core::fail("cannot read " + path + " as an XLS workbook: " + freexl_message(rc));
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};

  unsigned int sheets = 0;
  if (int rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets); rc != FREEXL_OK) {
    return core::fail("cannot read " + path + " as an XLS workbook: " + freexl_message(rc));
  }
  for (unsigned int s = 0; s < sheets; ++s) {
    if (int rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)); rc != FREEXL_OK) {
      return core::fail("cannot read worksheet " + std::to_string(s + 1) + " of " + path + ": " +
                        freexl_message(rc));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int rc = freexl_worksheet_dimensions(handle, &rows, &columns); rc != FREEXL_OK) {
      return core::fail("cannot read worksheet " + std::to_string(s + 1) + " of " + path + ": " +
                        freexl_message(rc));
    }
    std::vector<Cell> cells;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
        switch (value.type) {
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            if (value.value.text_value != nullptr) cells.push_back({r, c, value.value.text_value, true});
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (value.value.text_value != nullptr) cells.push_back({r, c, value.value.text_value, false});
            break;
          case FREEXL_CELL_INT:
            cells.push_back({r, c, std::to_string(value.value.int_value), false});
            break;
          case FREEXL_CELL_DOUBLE: {
            char number[64];
            std::snprintf(number, sizeof number, "%.15g", value.value.double_value);
            cells.push_back({r, c, number, false});
            break;
          }
          default:
            break;
        }
      }
    }
    if (!sheet_cells(cells)) return {};
  }
  return {};
}

}  // namespace quarnel::crawler::workbook
