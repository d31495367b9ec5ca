#include "store/wal_continuity.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <xxhash.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/unique_fd.h"
#include "store/kept_descriptors.h"
#include "store/raw_file_bytes.h"
#include "store/run_lock.h"
#include "store/side_files.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

// SQLite's write-ahead log (its file format): a 32-byte header (magic,
// version, page size, checkpoint sequence, two salts, a checksum of the
// first 24 bytes), then frames of a 24-byte header (page number, the file's
// size in pages for a commit frame else 0, the salts, a checksum running
// from the header's over each frame's first 8 bytes and page) and a page.
// SQLite reads frames while their salts are the header's and the checksums
// hold, and applies them up to the last commit frame among them.
constexpr std::size_t kLogHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::uint32_t kMagicLittle = 0x377f0682;
constexpr std::uint32_t kMagicBig = 0x377f0683;
constexpr std::uint32_t kLogVersion = 3007000;

// Where the record of the log it was started on lives, in the crawl's run
// lock file: past what the lock itself writes (store/run_lock.cpp).
constexpr std::size_t kRecordBytes = 128;
constexpr off_t kCrawlFileRecordAt = static_cast<off_t>(kRunLockRecordsAt);
constexpr off_t kPluginStoreRecordAt = kCrawlFileRecordAt + static_cast<off_t>(kRecordBytes);

struct Checksum {
  bool big = false;
  std::uint32_t s1 = 0;
  std::uint32_t s2 = 0;
  void add(const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      s1 += (big ? big_endian(data + i) : little_endian(data + i)) + s2;
      s2 += (big ? big_endian(data + i + 4) : little_endian(data + i + 4)) + s1;
    }
  }
  bool is(const unsigned char* stored) const { return big_endian(stored) == s1 && big_endian(stored + 4) == s2; }
};

struct LogHeader {
  std::uint32_t page_size = 0;
  std::uint64_t salts = 0;
  std::array<unsigned char, kLogHeaderBytes> bytes{};
};

std::optional<LogHeader> read_log_header(int fd) {
  LogHeader header;
  if (!read_at(fd, header.bytes.data(), header.bytes.size(), 0)) return std::nullopt;
  const unsigned char* h = header.bytes.data();
  const std::uint32_t magic = big_endian(h);
  if ((magic != kMagicLittle && magic != kMagicBig) || big_endian(h + 4) != kLogVersion) return std::nullopt;
  header.page_size = big_endian(h + 8);
  if (header.page_size < 512 || header.page_size > 65536 || (header.page_size & (header.page_size - 1)) != 0) {
    return std::nullopt;
  }
  Checksum sum{magic == kMagicBig};
  sum.add(h, 24);
  if (!sum.is(h + 24)) return std::nullopt;
  header.salts = (std::uint64_t{big_endian(h + 16)} << 32) | big_endian(h + 20);
  return header;
}

core::fs::UniqueFd open_log(const fs::path& db) {
  fs::path wal = db;
  wal += "-wal";
  return core::fs::UniqueFd(::open(wal.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
}

// The file's first page, `page_size` bytes of it (fewer when the file is
// shorter); none when it cannot be read (or, with `expected`, the name
// holds another file). Through a descriptor this process keeps: closing
// one of its own would drop the locks of its connections to the file.
std::optional<std::vector<unsigned char>> first_page(const fs::path& db, std::uint32_t page_size,
                                                     const std::optional<FileIdentity>& expected) {
  std::vector<unsigned char> page(page_size);
  std::size_t got = 0;
  bool read = false;
  const int error = kept::with_descriptor(
      db,
      [&](int fd) {
        read = true;
        while (got < page.size()) {
          const ssize_t n = ::pread(fd, page.data() + got, page.size() - got, static_cast<off_t>(got));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            read = false;
            return;
          }
          if (n == 0) break;
          got += static_cast<std::size_t>(n);
        }
      },
      expected);
  if (error != 0 || !read) return std::nullopt;
  page.resize(got);
  return page;
}

std::uint64_t page_hash(const std::vector<unsigned char>& page) { return XXH3_64bits(page.data(), page.size()); }

struct RecordPlace {
  fs::path lock_file;
  off_t at = kCrawlFileRecordAt;
};

RecordPlace record_place(const fs::path& db) {
  if (const std::optional<fs::path> crawl = crawl_file_of_plugin_store(db)) {
    return {run_lock_path(*crawl), kPluginStoreRecordAt};
  }
  return {run_lock_path(db), kCrawlFileRecordAt};
}

// "log {salts} {first page's hash}\n", in hexadecimal, padded with zeros.
struct Record {
  std::uint64_t salts = 0;
  std::uint64_t first_page = 0;
};

std::optional<Record> read_record(const fs::path& db) {
  const RecordPlace place = record_place(db);
  const core::fs::UniqueFd fd(::open(place.lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::array<char, kRecordBytes> text{};
  const ssize_t n = ::pread(fd.get(), text.data(), text.size(), place.at);
  if (n <= 0) return std::nullopt;
  const std::string_view all(text.data(), static_cast<std::size_t>(n));
  if (!all.starts_with("log ")) return std::nullopt;
  Record record;
  const char* p = all.data() + 4;
  const char* end = all.data() + all.size();
  auto [after_salts, salts_ec] = std::from_chars(p, end, record.salts, 16);
  if (salts_ec != std::errc() || after_salts == end || *after_salts != ' ') return std::nullopt;
  auto [after_hash, hash_ec] = std::from_chars(after_salts + 1, end, record.first_page, 16);
  if (hash_ec != std::errc() || after_hash == end || *after_hash != '\n') return std::nullopt;
  return record;
}

bool write_record(const fs::path& db, const Record& record) {
  const RecordPlace place = record_place(db);
  const core::fs::UniqueFd fd(
      ::open(place.lock_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return false;
  std::array<char, kRecordBytes> text{};
  char* p = text.data();
  std::memcpy(p, "log ", 4);
  p += 4;
  p = std::to_chars(p, text.data() + text.size(), record.salts, 16).ptr;
  *p++ = ' ';
  p = std::to_chars(p, text.data() + text.size(), record.first_page, 16).ptr;
  *p = '\n';
  return ::pwrite(fd.get(), text.data(), text.size(), place.at) == static_cast<ssize_t>(text.size());
}

}  // namespace

LogFit log_fit(const fs::path& db, const std::optional<FileIdentity>& expected) {
  const core::fs::UniqueFd log = open_log(db);
  if (!log) return LogFit::nothing_to_apply;
  const std::optional<LogHeader> header = read_log_header(log.get());
  if (!header) return LogFit::nothing_to_apply;
  const std::optional<std::vector<unsigned char>> page = first_page(db, header->page_size, expected);
  // A file that does not read is no state the log continues; what reads it
  // then fails on its own.
  if (!page) return LogFit::untied;
  Checksum sum{big_endian(header->bytes.data()) == kMagicBig, big_endian(header->bytes.data() + 24),
               big_endian(header->bytes.data() + 28)};
  std::vector<unsigned char> frame(kFrameHeaderBytes + header->page_size);
  bool committed = false;
  bool page_seen = false;      // the file's first page, as a frame of the log not committed yet
  bool page_in_log = false;    // ... as a committed one
  for (off_t at = kLogHeaderBytes; read_at(log.get(), frame.data(), frame.size(), at);
       at += static_cast<off_t>(frame.size())) {
    const unsigned char* f = frame.data();
    if (big_endian(f) == 0 || std::memcmp(f + 8, header->bytes.data() + 16, 8) != 0) break;
    sum.add(f, 8);
    sum.add(f + kFrameHeaderBytes, header->page_size);
    if (!sum.is(f + 16)) break;
    if (big_endian(f) == 1 && page->size() == header->page_size &&
        std::memcmp(f + kFrameHeaderBytes, page->data(), page->size()) == 0) {
      page_seen = true;
    }
    if (big_endian(f + 4) != 0) {
      committed = true;
      page_in_log = page_in_log || page_seen;
    }
  }
  if (!committed) return LogFit::nothing_to_apply;
  // The frames alone tie nothing: two files made alike have like first
  // pages. The record says the log is this crawl's, and which state it
  // started on.
  const std::optional<Record> record = read_record(db);
  if (!record || record->salts != header->salts) return LogFit::untied;
  return record->first_page == page_hash(*page) || page_in_log ? LogFit::continues : LogFit::another_state;
}

std::optional<std::uint64_t> log_salts(const fs::path& db) {
  const core::fs::UniqueFd log = open_log(db);
  if (!log) return std::nullopt;
  const std::optional<LogHeader> header = read_log_header(log.get());
  if (!header) return std::nullopt;
  return header->salts;
}

LogBaseWatch::LogBaseWatch(fs::path db) : db_(std::move(db)) {}

bool LogBaseWatch::log_started() {
  const std::optional<std::uint64_t> salts = log_salts(db_);
  return salts && salts != recorded_;
}

bool LogBaseWatch::may_have_started(int frames, unsigned write_backs) {
  const bool maybe = frames_ < 0 || frames <= frames_ || write_backs != write_backs_;
  frames_ = frames;
  write_backs_ = write_backs;
  return maybe;
}

void LogBaseWatch::record(const std::optional<FileIdentity>& identity) {
  if (!identity || !names_file(db_, *identity)) return;
  const core::fs::UniqueFd log = open_log(db_);
  if (!log) return;
  const std::optional<LogHeader> header = read_log_header(log.get());
  if (!header) return;
  const std::optional<std::vector<unsigned char>> page = first_page(db_, header->page_size, identity);
  if (!page) return;
  if (write_record(db_, Record{header->salts, page_hash(*page)})) recorded_ = header->salts;
}

void LogBaseWatch::watch(sqlite3* writer, const std::optional<FileIdentity>& identity, int checkpoint_at) {
  identity_ = identity;
  checkpoint_at_ = checkpoint_at;
  sqlite3_wal_hook(writer, &LogBaseWatch::after_commit, this);
}

int LogBaseWatch::after_commit(void* self, sqlite3* db, const char* name, int frames) {
  auto& watch = *static_cast<LogBaseWatch*>(self);
  if (watch.log_started()) watch.record(watch.identity_);
  if (watch.checkpoint_at_ > 0 && frames >= watch.checkpoint_at_) {
    (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

}  // namespace quarnel::store
