// The second half of a download attempt: the body streamed into the part
// file (each piece waiting for its rate-limit slot first), the file's kind,
// local path and links, then the move into place and the record, or the
// part file dropped for a page fetched only for its links. File work runs on
// the blocking pool; the engine lock is taken only for counters, the path
// registry and the files map.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/async/blocking_pool.h"
#include "fetch/header_text.h"
#include "core/http/http_date.h"
#include "mirror/link_read_limit.h"
#include "mirror/run_state.h"
#include "parse/charset.h"

namespace quarnel::mirror {

namespace {

// Bodies up to this size are kept in memory for their links instead of
// being read back from the part file.
constexpr std::size_t kKeptBodyBytes = 4 * 1024 * 1024;
// Bodies up to this size are held whole and written once they have ended,
// in one go, through the part file as every body is.
constexpr std::size_t kHeldBytes = 1024 * 1024;
// A piece holds what arrived since the last read, up to the transport's
// buffer (256 KiB): the rate limiter meters it in slices of this size, so a
// large piece waits for its share as a stream of small chunks would.
constexpr std::uint64_t kRateSlice = 16 * 1024;
// How many bytes a part file kept with -c takes in between two records of
// its validator: a run stopped at any moment loses at most these.
constexpr std::uint64_t kPartRecordBytes = 1024 * 1024;

AttemptError system_error(const core::CoreError& error) {
  return AttemptError{error.message, std::nullopt, true, error.system_error};
}

AttemptError pool_failed() { return AttemptError{"background task failed", std::nullopt, true}; }

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<core::CoreError> write_all(int fd, std::string_view bytes, const std::string& what) {
  const int code = core::fs::write_all(fd, bytes);
  if (code == 0) return std::nullopt;
  return core::CoreError::io(what + ": " + std::strerror(code), std::error_code(code, std::generic_category()));
}

// Deletes the part file when the attempt ends while armed (a part file was
// begun) and not kept.
class PartGuard {
 public:
  PartGuard(RunState& run, std::string part, bool keep) : run_(run), part_(std::move(part)), keep_(keep) {}
  ~PartGuard() {
    if (!armed_ || keep_) return;
    (void)run_.folder.remove_file(part_);
    if (validator_) (void)run_.folder.remove_file(part_validator_path(part_));
    std::lock_guard lock(run_.dropped_lock);
    run_.dropped_parts.push_back(part_);
    if (validator_) run_.dropped_parts.push_back(part_validator_path(part_));
  }
  PartGuard(const PartGuard&) = delete;
  PartGuard& operator=(const PartGuard&) = delete;
  // From the moment a part file may exist.
  void arm() { armed_ = true; }
  void drop_on_end() { keep_ = false; }
  void keep_on_end() { keep_ = true; }
  void disarm() { armed_ = false; }
  // A validator lies (or may lie) beside the part file: it goes with it.
  void note_validator() { validator_ = true; }

 private:
  RunState& run_;
  std::string part_;
  bool keep_;
  bool armed_ = false;
  bool validator_ = false;
};

// The part file of one attempt, opened by the first pool job that needs
// it (the first write, or the last step for an empty or held body) rather
// than by a job of its own: one pool round trip less per file. The jobs of
// one attempt run one after another.
struct PartFile {
  const core::fs::ConfinedFolder& folder;
  std::string part;
  bool append = false;
  core::fs::UniqueFd fd;
  // The validator of an older version beside the part file, which goes
  // before the part file is written afresh.
  bool drop_validator = false;
  // With -c: the hash of every byte the part file holds, kept up as they
  // are written, for its validator.
  std::optional<PartHash> hash;

  std::optional<core::CoreError> write(std::string_view bytes) {
    if (auto failed = ensure_open()) return failed;
    if (auto failed = write_all(fd.get(), bytes, folder.path_of(part).string())) return failed;
    if (hash) hash->add(bytes);
    return std::nullopt;
  }

  std::optional<core::CoreError> ensure_open() {
    if (fd) return std::nullopt;
    if (drop_validator) {
      if (auto dropped = folder.remove_file(part_validator_path(part)); !dropped) return dropped.error();
      drop_validator = false;
    }
    const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    auto opened = folder.open_file(part, flags, 0644);
    // The parts folder is made when the first part file needs it.
    if (!opened && opened.error().system_error == std::errc::no_such_file_or_directory) {
      if (auto made = folder.create_parent_folders(part); !made) return made.error();
      opened = folder.open_file(part, flags, 0644);
    }
    if (!opened) return opened.error();
    fd = std::move(*opened);
    return std::nullopt;
  }
  // The server's time, when given, goes on before the close.
  std::optional<core::CoreError> close(std::optional<std::chrono::system_clock::time_point> stamp) {
    if (auto failed = ensure_open()) return failed;
    if (stamp) (void)core::fs::stamp_open_file(fd.get(), *stamp);
    if (::close(fd.release()) != 0) {
      const int code = errno;
      return core::CoreError::io(std::strerror(code), std::error_code(code, std::generic_category()));
    }
    return std::nullopt;
  }
};

// The whole part file onto its final name, making the final name's folder
// when the first try finds it missing: the final name never holds less
// than a whole body.
std::optional<core::CoreError> move_into_place(const core::fs::ConfinedFolder& folder, const std::string& part,
                                               const std::string& final_path) {
  auto moved = folder.rename(part, final_path);
  if (!moved && moved.error().system_error == std::errc::no_such_file_or_directory) {
    if (auto made = folder.create_parent_folders(final_path); made) moved = folder.rename(part, final_path);
  }
  if (!moved) return std::move(moved).error();
  return std::nullopt;
}

std::string header_block(const fetch::TransportResponse& head) {
  std::string version = "HTTP/1.1";
  if (const std::size_t space = head.status_line.find(' '); space != std::string::npos) {
    version = head.status_line.substr(0, space);
  }
  std::string block = version + " " + std::to_string(head.status) + " " +
                      std::string(fetch::reason_phrase(head.status)) + "\r\n";
  for (const auto& [name, value] : head.raw_headers) {
    bool visible = true;
    for (unsigned char c : value) {
      if (c != '\t' && (c < 32 || c > 126)) visible = false;
    }
    block += name + ": " + (visible ? value : std::string()) + "\r\n";
  }
  block += "\r\n";
  return block;
}

}  // namespace

core::async::Awaitable<SaveResult> save_download(RunState& run, SaveInput in) {
  const MirrorOptions& o = run.options();
  const core::Url& page = in.page_url;
  const std::string key = url_key(page);
  const FileKind kind = detect_file_kind(in.content_type, last_segment(page.pathname()));
  std::optional<std::string> charset;
  if (in.content_type) charset = parse::charset_from_content_type(*in.content_type);
  const std::string part = part_file_path(page);

  PartGuard guard(run, part, o.continue_download);
  std::uint64_t size = in.resume_offset;
  std::uint64_t received = 0;
  bool rendered = false;
  // A body that arrives whole within kHeldBytes is held here and written to
  // the part file in one go once it has ended, then moved onto its final
  // name like any other: a run stopped at any moment leaves at most a part
  // file, never a cut file under a final name. Kept files (no-clobber) and
  // resumable ones (continue) are written to their part file as they
  // arrive.
  std::string body;
  bool in_memory = in.resume_offset == 0 && !o.no_clobber && !o.continue_download;
  std::string kept;  // part-file mode: the body, when small enough to keep for its links
  bool body_kept = in.resume_offset == 0 && !o.save_headers;
  std::shared_ptr<PartFile> file;  // part-file mode only

  // With -c a part file may outlive the attempt. Once it holds more than
  // one piece of this answer (from its first when continuing one), the
  // version's validator goes beside it, so that the next attempt or run
  // asks for the rest of this version only; a part file cut short before
  // that, or of an answer without a validator, is fetched afresh. A small
  // body thus costs no validator file. The validator records the part file
  // as it stands after a write: again after every kPartRecordBytes written
  // and when the attempt leaves the part file for a later one, so that a
  // part file changed by another hand since is known for what it is.
  const bool continuing_on_disk = in.resume_offset > 0 && in.validator_on_disk;
  std::optional<PartValidator> keep_version;
  // A continued part file whose bytes so far were not hashed cannot be
  // vouched for by a new validator; the one beside it still holds for them.
  if (o.continue_download && in.version && if_range_value(*in.version) && (in.resume_offset == 0 || in.written)) {
    keep_version = in.version;
  }
  bool validator_beside = continuing_on_disk;
  if (validator_beside) guard.note_validator();
  std::size_t writes = 0;
  std::uint64_t unrecorded = 0;  // bytes written since the validator last recorded the part file

  const auto open_part = [&] {
    guard.arm();
    file = std::make_shared<PartFile>(PartFile{run.folder, part, in.resume_offset > 0, {},
                                               in.validator_on_disk && in.resume_offset == 0, std::nullopt});
    if (keep_version) file->hash = in.resume_offset > 0 ? in.written : PartHash{};
  };
  // The validator's record to write after the bytes written so far, if
  // one is due: after a write, when the body broke off, or for a piece of
  // the file whose rest is asked for next (always kept).
  enum class Moment : std::uint8_t { write, broken, piece };
  const auto record_due = [&](Moment moment) -> std::optional<PartValidator> {
    if (!keep_version || (moment != Moment::piece && writes < 2 && in.resume_offset == 0)) return std::nullopt;
    if (validator_beside && unrecorded == 0) return std::nullopt;
    if (validator_beside && moment == Moment::write && unrecorded < kPartRecordBytes) return std::nullopt;
    validator_beside = true;
    guard.note_validator();
    unrecorded = 0;
    return keep_version;
  };
  const auto write = [&](std::string bytes) -> core::async::Awaitable<std::optional<AttemptError>> {
    ++writes;
    unrecorded += bytes.size();
    std::optional<PartValidator> note = record_due(Moment::write);
    auto job = [file, b = std::move(bytes), note = std::move(note)]() -> std::optional<AttemptError> {
      if (auto failed = file->write(b)) return system_error(*failed);
      if (note) {
        if (auto written = write_part_validator(file->folder, file->part, *note, *file->hash); !written) {
          return system_error(written.error());
        }
      }
      return std::nullopt;
    };
    auto done = co_await in_pool(run, std::move(job));
    if (!done) co_return pool_failed();
    co_return *done;
  };

  if (o.use_renderer && kind == FileKind::html && !in.error_content && run.engine.renderer) {
    in.response.body.reset();
    auto html = co_await run.engine.renderer->render(page);
    if (!html) {
      co_return AttemptError{"render failed: " + html.error(), std::nullopt, false}.because(FailureCause::render_failed);
    }
    size = html->size();
    charset = "utf-8";
    rendered = true;
    if (in_memory) {
      body = std::move(*html);
    } else {
      open_part();
      kept = *html;
      body_kept = true;
      if (auto failed = co_await write(std::move(*html))) co_return *failed;
    }
  } else {
    if (!in_memory) open_part();
    if (o.save_headers && in.resume_offset == 0) {
      std::string block = header_block(in.response.head);
      size += block.size();
      if (in_memory) {
        body += block;
      } else if (auto failed = co_await write(std::move(block))) {
        co_return *failed;
      }
    }
    for (;;) {
      fetch::BodyStream::Piece piece = co_await in.response.body->next();
      if (piece.end) {
        if (piece.failure) {
          AttemptError broken = request_error(*piece.failure, true);
          if (broken.cause == FailureCause::other) broken.cause = FailureCause::incomplete;
          // The part file stays for the next attempt: its validator
          // records it as the body left it.
          if (file && file->fd) {
            if (std::optional<PartValidator> note = record_due(Moment::broken)) {
              auto job = [file, note = std::move(*note)]() {
                return write_part_validator(file->folder, file->part, note, *file->hash);
              };
              if (auto done = co_await in_pool(run, std::move(job)); !done || !*done) {
                co_return done ? system_error(done->error()) : pool_failed();
              }
            }
          }
          co_return broken;
        }
        break;
      }
      const std::uint64_t n = piece.bytes.size();
      if (o.limit_rate > 0) {
        for (std::uint64_t at = 0; at < n; at += kRateSlice) {
          co_await run.limiter.throttle(std::min(kRateSlice, n - at));
        }
      }
      if (in_memory && body.size() + n > kHeldBytes) {
        // Too large to hold: the part file takes what came so far and the rest.
        in_memory = false;
        open_part();
        if (auto failed = co_await write(std::exchange(body, {}))) co_return *failed;
      }
      if (in_memory) {
        body += piece.bytes;
      } else {
        if (body_kept) {
          if (kept.size() + n <= kKeptBodyBytes && kind != FileKind::other) {
            kept += piece.bytes;
          } else {
            body_kept = false;
            kept.clear();
          }
        }
        if (auto failed = co_await write(std::move(piece.bytes))) co_return *failed;
      }
      size += n;
      received += n;
      if (o.max_file_size > 0 && size > o.max_file_size) {
        {
          std::lock_guard lock(run.lock);
          run.state.bytes_downloaded += received;
        }
        guard.drop_on_end();
        co_return DownloadOutcome::skipped("exceeds max_file_size (" + std::to_string(o.max_file_size) + " bytes)",
                                           FailureCause::too_large);
      }
    }
  }

  {
    std::lock_guard lock(run.lock);
    run.state.bytes_downloaded += received;
  }

  // A 206 is a piece of the file: short of the size it names, the part file
  // is not the file and never goes under its name. It stays for the rest,
  // asked for next, when it brought bytes of a version that can be proven;
  // otherwise the file fails here.
  if (!rendered && in.range_total && in.resume_offset + received != *in.range_total) {
    const std::uint64_t next = in.resume_offset + received;
    const std::uint64_t total = *in.range_total;
    const bool provable = in.version && if_range_value(*in.version);
    if (next > total || !provable) {
      guard.drop_on_end();
      std::string message = incomplete_message(next, total);
      if (next > total) message = in.resume_offset > 0 ? "bad Content-Range on resume" : "bad Content-Range";
      co_return AttemptError{std::move(message), std::nullopt, true}.because(FailureCause::incomplete);
    }
    if (received == 0) {
      co_return AttemptError{incomplete_message(next, total), std::nullopt, true}.because(FailureCause::incomplete);
    }
    if (in_memory) open_part();
    // The piece reaches the part file, with its version beside it when the
    // part file may outlive the attempt.
    if (in_memory) unrecorded += body.size();
    auto keep = [file, held = in_memory ? std::move(body) : std::string(),
                 note = record_due(Moment::piece)]() -> std::optional<AttemptError> {
      if (auto failed = file->ensure_open()) return system_error(*failed);
      if (!held.empty()) {
        if (auto failed = file->write(held)) return system_error(*failed);
      }
      if (note) {
        if (auto written = write_part_validator(file->folder, file->part, *note, *file->hash); !written) {
          return system_error(written.error());
        }
      }
      if (auto closed = file->close(std::nullopt)) return system_error(*closed);
      return std::nullopt;
    };
    auto kept_piece = co_await in_pool(run, std::move(keep));
    if (!kept_piece) co_return pool_failed();
    if (*kept_piece) co_return std::move(**kept_piece);
    guard.keep_on_end();
    co_return PartialAnswer{next, file->hash};
  }

  std::string relative = url_to_local_path(run.engine.paths, page);
  if (o.adjust_extension) relative = apply_adjust_extension(relative, kind);
  // A folder and its directory index are one document under one name.
  const std::optional<std::string> twin = directory_index_twin(key, run.engine.paths.default_page);
  std::string final_path;
  {
    std::lock_guard lock(run.lock);
    final_path = build_local_path(run.state.paths, relative, key, twin ? *twin : key);
  }
  const bool discover_only =
      in.traversal_only || (kind == FileKind::html && !in.error_content &&
                            !run.engine.filter.file_name_allowed(last_segment(final_path)));

  std::optional<std::chrono::system_clock::time_point> stamp;
  if (o.use_server_timestamps && in.last_modified) stamp = core::http::parse_http_date(*in.last_modified);

  // One pool job puts the file in place and reads its links, so the run's
  // own task does no file work and no parsing.
  struct Placed {
    std::optional<core::CoreError> error;
    bool have_links = false;
    ExtractedLinks links;
    std::vector<std::pair<std::string, std::uint8_t>> pairs;
    std::vector<QueueLink> queue;
  };
  // A document past the limit is read for links as far as the limit.
  const bool scan = kind != FileKind::other && !in.error_content;
  const std::uint64_t link_limit = link_read_limit();
  // A held body kept as a file goes through the part file from here on.
  if (in_memory && !discover_only) guard.arm();
  auto place = [&folder = run.folder, &tags = run.engine.tags, file, part, final_path, stamp,
                discover_only, scan, link_limit, kind, page, charset,
                fallback = referer_encoding(in.item), headers = o.save_headers && !rendered,
                in_memory, data = in_memory ? std::move(body) : std::move(kept),
                data_whole = in_memory || body_kept, validator_beside]() {
    Placed out;
    const auto failed = [&out](core::CoreError error) {
      out.error = std::move(error);
      return out;
    };
    if (!in_memory && file) {
      if (auto closed = file->close(discover_only ? std::nullopt : stamp)) return failed(std::move(*closed));
    }
    if (!discover_only) {
      if (in_memory) {
        PartFile held{folder, part, false, {}, false, std::nullopt};
        if (auto opened = held.ensure_open()) return failed(std::move(*opened));
        if (auto written = write_all(held.fd.get(), data, folder.path_of(part).string())) {
          return failed(std::move(*written));
        }
        if (auto closed = held.close(stamp)) return failed(std::move(*closed));
      }
      if (auto moved = move_into_place(folder, part, final_path)) return failed(std::move(*moved));
      if (validator_beside) (void)folder.remove_file(part_validator_path(part));
    }
    if (!scan) return out;
    std::optional<std::string> read_back;
    if (!data_whole) {
      auto bytes = folder.read_file(discover_only ? part : final_path, link_limit);
      if (!bytes) return out;
      read_back = std::move(*bytes);
    }
    std::string_view document = read_back ? std::string_view(*read_back) : std::string_view(data);
    if (document.size() > link_limit) document = document.substr(0, link_limit);
    if (headers && document.size() > 3) {
      const std::size_t end = document.find("\r\n\r\n");
      if (end != std::string_view::npos) document.remove_prefix(end + 4);
    }
    out.links = extract_links(document, kind, page, charset, tags, fallback);
    out.have_links = true;
    out.pairs = link_pairs(out.links);
    out.queue = queue_links(out.links, out.pairs);
    return out;
  };
  auto placed = co_await in_pool(run, std::move(place));
  if (!placed) co_return pool_failed();
  if (placed->error) co_return system_error(*placed->error);
  if (placed->have_links && !placed->links.charset.empty()) charset = placed->links.charset;
  if (placed->have_links && size > link_limit) note_links_cut(run, std::string(page.href()), link_limit, size);

  if (discover_only) {
    guard.drop_on_end();
    {
      std::lock_guard lock(run.lock);
      release_local_path(run.state.paths, final_path);
    }
    if (placed->have_links) {
      update_mirror_queue(run, in.item, page, placed->queue, placed->links.nofollow,
                          placed->links.charset);
    }
    co_return DownloadOutcome::read_only_for_links("fetched only to discover links (rejected by accept/reject)");
  }
  guard.disarm();

  FileEntry entry;
  entry.url = key;
  entry.path = final_path;
  entry.kind = kind;
  entry.content_type = in.content_type;
  entry.charset = charset;
  entry.etag = in.etag;
  entry.last_modified = in.last_modified;
  entry.remote_size = in.expected_total;
  entry.size = size;
  if (placed->have_links) {
    entry.links = std::move(placed->pairs);
    entry.nofollow = placed->links.nofollow;
  }
  {
    std::lock_guard lock(run.lock);
    run.state.put_file(std::move(entry));
  }
  if (in.error_content) {
    run.sink.emit(event::FileSaved{std::string(page.href()),
                                   join_relative_path(run.output_dir, final_path), size});
    co_return DownloadOutcome::failed_content_saved(http_status_text(in.status) + " (content saved)", in.status);
  }
  note_file_saved(run, std::string(page.href()), final_path, size);
  if (placed->have_links) {
    update_mirror_queue(run, in.item, page, placed->queue, placed->links.nofollow,
                        placed->links.charset);
  }
  co_return DownloadOutcome::saved();
}

}  // namespace quarnel::mirror
