// WarcWriter: one WARC 1.1 file for a whole rendering job. The file starts
// with its warcinfo record; each rendered page then adds its redirect hops,
// request and response, rendered DOM, screenshot and render metadata, all
// under the writer's lock so that one page's records are contiguous. A file
// whose extension is gz holds one gzip member per record, so each record can
// be read on its own. Request records never carry credentials in the clear:
// Authorization, Proxy-Authorization and Cookie values are masked.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/records/fetch_result.h"
#include "core/result.h"
#include "render/rendered_page.h"

namespace quarnel::render {

enum class WarcRecordType : std::uint8_t { warcinfo, response, request, resource, metadata, conversion };

std::string_view warc_type_text(WarcRecordType type);

// The profile addresses of the records this program adds.
inline constexpr std::string_view kRenderedDomProfile = "https://quarnel.local/warc/rendered-dom";
inline constexpr std::string_view kScreenshotProfile = "https://quarnel.local/warc/screenshot";
inline constexpr std::string_view kRenderMetadataProfile = "https://quarnel.local/warc/render-metadata";

struct WarcRecord {
  std::string record_id;  // "<urn:uuid:...>"
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string block;
  std::optional<std::string> target_uri;
  std::chrono::system_clock::time_point date;
  WarcRecordType record_type = WarcRecordType::resource;

  // A record with a fresh id and the current time.
  static WarcRecord make(WarcRecordType type, std::string content_type, std::string block);
  WarcRecord& with_header(std::string_view name, std::string_view value);
  WarcRecord& with_profile(std::string_view uri);
};

// "<urn:uuid:" + a random version-4 UUID + ">".
std::string new_record_id();

// The record's bytes: header lines, the block and the two CRLFs after it.
std::string serialize_warc_record(const WarcRecord& record);

// The reason phrase of a synthetic status line ("Unknown" for codes not in
// the table).
std::string_view warc_reason_phrase(std::uint16_t status);

class WarcWriter {
 public:
  // Creates the file (and its folder), truncating an old one, and writes the
  // warcinfo record.
  static core::Result<std::unique_ptr<WarcWriter>, std::error_code> create(const std::filesystem::path& path);
  ~WarcWriter();
  WarcWriter(const WarcWriter&) = delete;
  WarcWriter& operator=(const WarcWriter&) = delete;

  bool gzip() const { return gzip_; }
  std::uint64_t records_written() const;

  // Appends one record (buffered; see flush).
  core::Result<void, std::error_code> write_record(const WarcRecord& record);
  core::Result<void, std::error_code> flush();

  // Appends all records of one rendered page and flushes, under the lock.
  core::Result<void, std::error_code> write_page(const core::FetchResult& fetch, const RenderedPage& page);

 private:
  WarcWriter(std::FILE* file, bool gzip);
  core::Result<void, std::error_code> write_record_locked(const WarcRecord& record);
  core::Result<void, std::error_code> flush_locked();

  mutable std::mutex mutex_;
  std::FILE* file_;
  std::vector<char> buffer_;
  bool gzip_;
  std::uint64_t records_written_ = 0;
};

// Whether `path` names a gzip-written file: its extension (after the last
// dot of the name, a leading dot not counting) is "gz" in any case.
bool is_gzip_path(const std::filesystem::path& path);

// The records of one page (the render loop's call): WarcWriter::write_page.
inline core::Result<void, std::error_code> write_warc_records(WarcWriter& writer,
                                                              const core::FetchResult& fetch,
                                                              const RenderedPage& page) {
  return writer.write_page(fetch, page);
}

}  // namespace quarnel::render
