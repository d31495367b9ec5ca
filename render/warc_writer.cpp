/*
 * Turns fetched and rendered pages into WARC records and appends them to one buffered file. A page
 * goes from write_page through small block builders into WarcRecord values, which
 * serialize_warc_record lays out as bytes and write_record_locked compresses for a gz file and
 * hands to stdio. Public methods take the mutex once and then call the _locked helpers, which
 * expect it to be held. create comes first, since it opens the file and puts the warcinfo record
 * in front.
 */
#include "render/warc_writer.h"

#include <sys/random.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>

#include "core/config/crawl_config.h"
#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/url/url.h"
#include "fetch/fetcher.h"
#include "fetch/header_text.h"
#include "render/digest.h"

namespace fs = std::filesystem;
namespace json = quarnel::core::json;

namespace quarnel::render {

namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::size_t kBufferBytes = 8192;

// Call this straight after the failing call, as another library call may overwrite errno.
std::error_code last_errno() {
  return std::error_code(errno, std::generic_category());
}

// Carriage returns and line feeds removed: nothing from a page may start a
// header line of its own.
std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

std::string warc_date(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void fill_random(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so filling goes
    // on from what is already done.
    const ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

// On failure the error is set and the result is empty; on success the error is left untouched, so
// the caller must pass in a clear one.
std::string gzip_member(std::string_view data, std::error_code& error) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = std::make_error_code(std::errc::not_enough_memory);
    return {};
  }
  // Sized for the worst case, because deflate is called once and no loop supplies more room.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Anything else means that the member is incomplete, even Z_OK, which would say that the output
  // space ran out.
  if (status != Z_STREAM_END) {
    error = std::make_error_code(std::errc::io_error);
    return {};
  }
  return out;
}

}  // namespace

std::string_view warc_type_text(WarcRecordType type) {
  switch (type) {
    case WarcRecordType::warcinfo: return "warcinfo";
    case WarcRecordType::response: return "response";
    case WarcRecordType::request: return "request";
    case WarcRecordType::resource: return "resource";
    case WarcRecordType::metadata: return "metadata";
    case WarcRecordType::conversion: return "conversion";
  }
  return "resource";
}

std::string_view warc_reason_phrase(std::uint16_t status) {
  // The codes whose synthetic status lines carry their phrase; others read "Unknown".
  static constexpr std::uint16_t kNamed[] = {200, 201, 204, 301, 302, 303, 307, 308, 400,
                                             401, 403, 404, 410, 429, 500, 502, 503};
  // The table decides, not the fetch layer: 503 is listed and gets its phrase, 504 is not and
  // reads Unknown.
  return std::ranges::find(kNamed, status) != std::end(kNamed) ? fetch::reason_phrase(status) : "Unknown";
}

std::string new_record_id() {
  unsigned char bytes[16];
  fill_random(bytes, sizeof bytes);
  // The masks keep the low bits and force the high ones: 0xFF becomes 0x4F here and 0xBF in byte
  // 8, so the third group starts with 4 and the fourth with 8, 9, a or b.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  const std::string hex = to_hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  return "<urn:uuid:" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20) + ">";
}

WarcRecord WarcRecord::make(WarcRecordType type, std::string content_type, std::string block) {
  WarcRecord record;
  record.record_id = new_record_id();
  record.content_type = std::move(content_type);
  record.block = std::move(block);
  record.date = std::chrono::system_clock::now();
  record.record_type = type;
  return record;
}

WarcRecord& WarcRecord::with_header(std::string_view name, std::string_view value) {
  headers.emplace_back(std::string(name), std::string(value));
  return *this;
}

WarcRecord& WarcRecord::with_profile(std::string_view uri) {
  return with_header("WARC-Profile", uri);
}

// Digest and length are computed here from the block alone, so callers must not add them as extra
// headers, or they would appear twice.
std::string serialize_warc_record(const WarcRecord& record) {
  std::string out;
  out.reserve(record.block.size() + 512);
  auto line = [&out](std::string_view a, std::string_view b = {}) {
    out += a;
    out += b;
    out += kCrlf;
  };
  line("WARC/1.1");
  line("WARC-Type: ", warc_type_text(record.record_type));
  line("WARC-Record-ID: ", record.record_id);
  line("WARC-Date: ", warc_date(record.date));
  if (record.target_uri) line("WARC-Target-URI: ", clean(*record.target_uri));
  for (const auto& [name, value] : record.headers) line(clean(name) + ": ", clean(value));
  line("WARC-Block-Digest: sha256:", sha256_hex(record.block));
  line("Content-Type: ", clean(record.content_type));
  line("Content-Length: ", std::to_string(record.block.size()));
  out += kCrlf;
  out += record.block;
  out += kCrlf;
  out += kCrlf;
  return out;
}

bool is_gzip_path(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return core::text::ascii_iequals(std::string_view(name).substr(dot + 1), "gz");
}

WarcWriter::WarcWriter(std::FILE* file, bool gzip) : file_(file), buffer_(kBufferBytes), gzip_(gzip) {
  // Must come before any other operation on the stream. stdio keeps the pointer, so buffer_ must
  // not be resized while file_ is open.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

WarcWriter::~WarcWriter() {
  // fclose writes out what is left in buffer_, which still exists because members are destroyed
  // after this body. A destructor returns no error, so a caller that needs the result flushes
  // first.
  std::fclose(file_);
}

core::Result<std::unique_ptr<WarcWriter>, std::error_code> WarcWriter::create(const fs::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return core::fail(ec);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return core::fail(last_errno());
  std::unique_ptr<WarcWriter> writer(new WarcWriter(file, is_gzip_path(path)));

  std::string file_name;
  core::append_utf8_with_replacement(path.filename().string(), file_name);
  std::string block = "software: Quarnel/" + std::string(core::program_version());
  block += kCrlf;
  block += "format: WARC File Format 1.1";
  block += kCrlf;
  block += "WARC-Filename: " + clean(file_name);
  block += kCrlf;
  WarcRecord info = WarcRecord::make(WarcRecordType::warcinfo, "application/warc-fields", std::move(block));
  // Nobody else has the writer yet; the lock keeps the rule of the _locked helpers. Being declared
  // after writer, it is released before an error return destroys the mutex.
  std::lock_guard lock(writer->mutex_);
  if (auto written = writer->write_record_locked(info); !written) return core::fail(written.error());
  // A small record can sit in the buffer while fwrite reports success, so flushing here makes a
  // full disk fail in create and not at some later write.
  if (auto flushed = writer->flush_locked(); !flushed) return core::fail(flushed.error());
  return writer;
}

std::uint64_t WarcWriter::records_written() const {
  std::lock_guard lock(mutex_);
  return records_written_;
}

core::Result<void, std::error_code> WarcWriter::write_record(const WarcRecord& record) {
  std::lock_guard lock(mutex_);
  return write_record_locked(record);
}

core::Result<void, std::error_code> WarcWriter::flush() {
  std::lock_guard lock(mutex_);
  return flush_locked();
}

// Requires mutex_ to be held. Serializing and compressing finish in memory first, so a compression
// error adds nothing to the file.
core::Result<void, std::error_code> WarcWriter::write_record_locked(const WarcRecord& record) {
  std::string bytes = serialize_warc_record(record);
  if (gzip_) {
    std::error_code error;
    bytes = gzip_member(bytes, error);
    if (error) return core::fail(error);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return core::fail(last_errno());
  // Counts records that stdio has accepted, which may still be in the buffer.
  ++records_written_;
  return {};
}

core::Result<void, std::error_code> WarcWriter::flush_locked() {
  if (std::fflush(file_) != 0) return core::fail(last_errno());
  return {};
}

namespace {

std::string status_line(std::uint16_t status, std::string_view reason) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + std::string(kCrlf);
}

bool is_framing_header(std::string_view name) {
  // These describe the transfer, not the bytes stored here. If chunked were kept, for example, a
  // reader would look for chunk sizes in a body that is written plain with its own length.
  for (std::string_view framing : {"connection", "content-length", "content-encoding", "transfer-encoding"}) {
    if (core::text::ascii_iequals(name, framing)) return true;
  }
  return false;
}

// Rebuilds the request from the page address and the recorded headers, with GET as the fixed
// method. If the address does not parse, the target stays / and no Host line is added.
std::string request_block(const std::string& page_uri, const core::FetchResult& fetch) {
  std::string target = "/";
  std::optional<std::string> host_line;
  if (auto url = core::Url::parse(page_uri)) {
    // Copying path and query alone drops the fragment: /a/page?q=1#frag becomes /a/page?q=1.
    target = std::string(url->pathname());
    if (url->has_query()) target += "?" + std::string(url->query());
    bool has_host = false;
    for (const auto& [name, value] : fetch.request_headers) has_host |= core::text::ascii_iequals(name, "host");
    if (!has_host) host_line = "Host: " + std::string(url->host());
  }
  std::string block = "GET " + target + " HTTP/1.1" + std::string(kCrlf);
  if (host_line) block += *host_line + std::string(kCrlf);
  // The fetcher already masks credentials; masking again keeps that true
  // for request headers from any other source.
  for (const auto& [name, value] : fetch::redact_request_headers(fetch.request_headers)) {
    block += clean(name) + ": " + clean(value) + std::string(kCrlf);
  }
  block += kCrlf;
  return block;
}

std::string metadata_json(const RenderedPage& page) {
  std::string text;
  json::Writer out(text, json::Form::compact, json::FloatStyle::record);
  out.begin_object();
  out.key("final_url");
  out.string(page.final_url);
  out.key("js_redirect");
  out.boolean(page.js_redirect);
  out.key("document_status");
  if (page.document_status) {
    out.unsigned_integer(*page.document_status);
  } else {
    out.null();
  }
  out.key("requests");
  json::write_json(out, page.requests);
  out.key("console");
  json::write_json(out, page.console);
  out.key("js_errors");
  json::write_json(out, page.page_errors);
  out.key("timings");
  json::write_json(out, page.timings);
  out.end_object();
  return text;
}

}  // namespace

// Holds the lock for the whole page and must not call write_record, which would lock the same
// non-recursive mutex again. The first failure ends the call; records already passed to stdio are
// not taken back.
core::Result<void, std::error_code> WarcWriter::write_page(const core::FetchResult& fetch,
                                                           const RenderedPage& page) {
  std::lock_guard lock(mutex_);
  const std::string page_uri = fetch.final_url.empty() ? fetch.url : fetch.final_url;
  auto write = [this](const WarcRecord& record) { return write_record_locked(record); };

  // A hop becomes a response with an empty body and no request record, filed under the hop's own
  // address and not the page's.
  for (const core::RedirectHop& hop : fetch.redirect_chain) {
    std::string block = status_line(hop.status, warc_reason_phrase(hop.status));
    block += "Location: " + clean(hop.location) + std::string(kCrlf);
    block += "Content-Length: 0";
    block += kCrlf;
    block += kCrlf;
    WarcRecord record =
        WarcRecord::make(WarcRecordType::response, "application/http; msgtype=response", std::move(block));
    record.target_uri = hop.url;
    if (auto w = write(record); !w) return w;
  }

  std::optional<std::string> response_id;
  // With status 0 there is no exchange to store: request and response are left out, and
  // response_id stays empty, so the later records carry no reference.
  if (fetch.status != 0) {
    const std::string reason =
        fetch.status_text.empty() ? std::string(warc_reason_phrase(fetch.status)) : clean(fetch.status_text);
    std::string block = status_line(fetch.status, reason);
    for (const auto& [name, value] : fetch.headers) {
      if (is_framing_header(name)) continue;
      block += clean(name) + ": " + clean(value) + std::string(kCrlf);
    }
    block += "Content-Length: " + std::to_string(fetch.body.size()) + std::string(kCrlf);
    block += kCrlf;
    block.append(reinterpret_cast<const char*>(fetch.body.data()), fetch.body.size());
    WarcRecord response =
        WarcRecord::make(WarcRecordType::response, "application/http; msgtype=response", std::move(block));
    response.target_uri = page_uri;
    // The response is made first because the request needs its id, yet the request is written
    // first.
    WarcRecord request = WarcRecord::make(WarcRecordType::request, "application/http; msgtype=request",
                                          request_block(page_uri, fetch));
    request.target_uri = page_uri;
    request.with_header("WARC-Concurrent-To", response.record_id);
    if (auto w = write(request); !w) return w;
    if (auto w = write(response); !w) return w;
    response_id = response.record_id;
  }

  // Reads response_id at the time of the call, so use it after the exchange above.
  auto derived = [&](std::string content_type, std::string block, std::string_view profile) {
    WarcRecord record = WarcRecord::make(WarcRecordType::conversion, std::move(content_type), std::move(block));
    record.target_uri = page_uri;
    record.with_profile(profile);
    if (response_id) record.with_header("WARC-Refers-To", *response_id);
    return record;
  };
  if (fetch.rendered_html) {
    if (auto w = write(derived("text/html; charset=utf-8", *fetch.rendered_html, kRenderedDomProfile)); !w) return w;
  }
  if (fetch.screenshot_png) {
    std::string png(fetch.screenshot_png->begin(), fetch.screenshot_png->end());
    if (auto w = write(derived("image/png", std::move(png), kScreenshotProfile)); !w) return w;
  }
  // Built like a conversion to get the same headers, then retyped; this works because the type
  // becomes text only when the record is serialized.
  WarcRecord metadata = derived("application/json", metadata_json(page), kRenderMetadataProfile);
  metadata.record_type = WarcRecordType::metadata;
  if (auto w = write(metadata); !w) return w;
  // Hands the finished page to the operating system, so it can be read while the writer stays
  // open; fflush does not force it onto the disk.
  return flush_locked();
}

}  // namespace quarnel::render
