// The short steps that change the engine state for a download: queueing a
// page's links, finding the local copy of a URL, recording a kept file.
// Link parsing and the depth rules run before the lock is taken, and the
// lock is taken once per candidate, so other downloads interleave; the
// seen-set test and its insertion share one hold, so a URL key is queued at
// most once. Events are sent after the lock is released.
#include <spdlog/spdlog.h>

#include "core/async/blocking_pool.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "mirror/link_read_limit.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace {

// Caps the walk along recorded redirects, so that a cycle in the map still ends. The first look-up
// is spent on the asked key itself, so a file is found after at most 24 hops.
constexpr int kRedirectLookups = 25;

// Packs both booleans into one byte, the form a file's record keeps its links in;
// update_mirror_queue takes them apart again with the same masks.
std::uint8_t flags_of(const ExtractedLink& link) {
  return static_cast<std::uint8_t>((link.requisite ? kLinkRequisite : 0) |
                                   (link.relative ? kLinkRelative : 0));
}

// No value means unlimited. An explicit level wins over mirror: level 3 with mirror gives 3, level
// 0 gives no limit, mirror alone gives no limit, and neither gives 5.
std::optional<std::uint32_t> depth_limit(const MirrorOptions& options) {
  if (options.level) {
    if (*options.level == 0) return std::nullopt;
    return *options.level;
  }
  if (options.mirror) return std::nullopt;
  return 5;
}

// A failed look-up and an empty status both count as not regular.
bool is_regular(const core::fs::ConfinedFolder& folder, const std::string& path) {
  auto status = folder.status(path);
  return status && *status && (*status)->regular;
}

}  // namespace

// Gives one pair per link in the same order and drops none; the two-argument queue_links relies on
// that to match them by index.
std::vector<std::pair<std::string, std::uint8_t>> link_pairs(const ExtractedLinks& links) {
  std::vector<std::pair<std::string, std::uint8_t>> out;
  out.reserve(links.links.size());
  for (const ExtractedLink& link : links.links) out.emplace_back(url_key(link.url), flags_of(link));
  return out;
}

std::vector<QueueLink> queue_links(const ExtractedLinks& links) {
  std::vector<QueueLink> out;
  out.reserve(links.links.size());
  for (const ExtractedLink& link : links.links) out.push_back({link.url, flags_of(link)});
  return out;
}

// Reuses keys already computed by link_pairs. The pairs must come from these same links: pairs[i]
// is read without a bounds check.
std::vector<QueueLink> queue_links(const ExtractedLinks& links,
                                   const std::vector<std::pair<std::string, std::uint8_t>>& pairs) {
  std::vector<QueueLink> out;
  out.reserve(links.links.size());
  for (std::size_t i = 0; i < links.links.size(); ++i) {
    out.push_back({links.links[i].url, flags_of(links.links[i]), pairs[i].first});
  }
  return out;
}

// Rebuilds links from a stored record. Text that no longer parses is dropped, so the result can be
// shorter than the input, and the key is left empty for update_mirror_queue to compute.
std::vector<QueueLink> queue_links(const std::vector<std::pair<std::string, std::uint8_t>>& pairs) {
  std::vector<QueueLink> out;
  out.reserve(pairs.size());
  for (const auto& [text, flags] : pairs) {
    auto url = core::Url::parse(text);
    if (url) out.push_back({std::move(*url), flags, {}});
  }
  return out;
}

std::optional<core::Encoding> referer_encoding(const Item& item) {
  if (!item.referer_charset) return std::nullopt;
  return core::encoding_for_label(*item.referer_charset);
}

void update_mirror_queue(RunState& run, const Item& parent, const core::Url& page_url,
                         const std::vector<QueueLink>& links, bool nofollow,
                         std::string_view charset) {
  const MirrorOptions& options = run.options();
  const std::optional<std::uint32_t> limit = depth_limit(options);
  // Points into the caller's links, which must stay unchanged until the second loop is done.
  struct Candidate {
    const core::Url* url;
    const std::string* key;  // empty: computed here
    bool requisite;
    bool relative;
    std::uint32_t depth;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(links.size());
  for (const QueueLink& link : links) {
    const bool requisite = link.flags & kLinkRequisite;
    const bool relative = link.flags & kLinkRelative;
    // A requisite keeps its page's depth and passes by the recursion, nofollow and depth tests, so
    // a page at the depth limit still gets its own. With page_requisites off, the link falls
    // through and is judged as an ordinary one.
    if (requisite && options.page_requisites) {
      candidates.push_back({&link.url, &link.key, true, relative, parent.depth});
      continue;
    }
    if (!options.recursive) continue;
    if (nofollow && options.robots) continue;
    // Stops at the maximum instead of wrapping to 0, which would pass any limit.
    const std::uint32_t depth = parent.depth == UINT32_MAX ? UINT32_MAX : parent.depth + 1;
    // With a limit of 5, links of a page at depth 4 are queued at 5, while those of a page at
    // depth 5 are dropped without an event.
    if (limit && depth > *limit) continue;
    candidates.push_back({&link.url, &link.key, false, relative, depth});
  }
  const std::string referer(page_url.href());
  for (const Candidate& c : candidates) {
    std::string key = c.key->empty() ? url_key(*c.url) : *c.key;
    std::optional<event::Skipped> refused;
    {
      std::lock_guard lock(run.lock);
      EngineState& s = run.state;
      // Also catches a link repeated within the same page, since its first occurrence was inserted
      // by an earlier turn of this loop.
      if (s.seen.contains(key)) continue;
      const LinkDecision verdict = run.engine.filter.check_link(*c.url, c.requisite, false, c.relative);
      if (verdict.kind != LinkDecision::Kind::skip) {
        // Only accepted keys enter the seen set. A refused URL can therefore still be queued
        // later, when another link to it carries flags the filter accepts.
        s.insert_seen(key);
        Item item;
        item.url = std::string(c.url->href());
        item.referer = referer;
        if (!charset.empty()) item.referer_charset = std::string(charset);
        item.depth = c.depth;
        item.requisite = c.requisite;
        item.traversal_only = verdict.kind == LinkDecision::Kind::traversal_only;
        s.push_back(std::move(item));
        continue;
      }
      // A refusal already on record is neither counted nor reported again. The key is copied here,
      // because it is moved into the event below.
      if (!s.rejected.emplace(key, c.requisite).second) continue;
      ++s.files_skipped;
      refused = event::Skipped{std::move(key), std::string(verdict.reason)};
    }
    run.sink.emit(std::move(*refused));
  }
}

LocalCopy find_local_copy(RunState& run, const core::Url& url) {
  LocalCopy copy;
  const std::string asked = url_key(url);
  // The twin's record is copied under this URL's key; a redirect target's
  // stays its own.
  const auto recorded = [&](const FileEntry& entry, bool as_asked) {
    auto status = run.folder.status(entry.path);
    if (!status || !*status || !(*status)->regular) return false;
    if ((*status)->size != entry.size) {
      // Changed since it was recorded (saved again by a stopped run,
      // edited): its record no longer describes it.
      copy.kind = LocalCopy::Kind::found;
      copy.path = entry.path;
      copy.file_kind = entry.kind;
      return true;
    }
    copy.kind = LocalCopy::Kind::recorded;
    copy.path = entry.path;
    copy.entry = entry;
    if (as_asked) copy.entry->url = asked;
    return true;
  };
  const std::string path = url_to_local_path(run.engine.paths, url);
  // The order matters: the disk search below takes index 1 for the .html name and index 2 for the
  // .css name.
  std::vector<std::string> candidates{path};
  if (run.options().adjust_extension) {
    candidates.push_back(path + ".html");
    candidates.push_back(path + ".css");
  }
  const std::optional<std::string> twin = directory_index_twin(asked, run.engine.paths.default_page);
  {
    std::lock_guard lock(run.lock);
    EngineState& s = run.state;
    std::string key = asked;
    for (int lookups = 0; lookups < kRedirectLookups; ++lookups) {
      auto file = s.files.find(key);
      if (file != s.files.end()) {
        (void)recorded(*file->second, false);
        // A record ends the search even when its file is gone: copy then goes back as constructed,
        // and neither the twin nor the disk is tried.
        return copy;
      }
      auto redirect = s.redirects.find(key);
      if (redirect == s.redirects.end()) break;
      key = redirect->second;
    }
    // The twin's file is this URL's own when it lies at this URL's name.
    if (twin) {
      auto file = s.files.find(*twin);
      if (file != s.files.end()) {
        const std::string lowered = core::text::to_lower(file->second->path);
        for (const std::string& candidate : candidates) {
          if (core::text::to_lower(candidate) == lowered && recorded(*file->second, true)) return copy;
        }
      }
    }
  }
  // In a folder that held no saved file at the start, a URL without a
  // record has no file: a plain mirror looks for none on disk.
  if (!run.unrecorded_files) return copy;
  // The first hold ended with its block, so other steps may have changed the state since; path
  // owners are read afresh under this one.
  std::lock_guard lock(run.lock);
  ++run.stats.unrecorded_looks;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& candidate = candidates[i];
    auto owner = local_path_owner(run.state.paths, candidate);
    // A file registered to another URL is passed over, unless that URL is the twin. A name without
    // an owner stays eligible.
    if (owner && *owner != asked && (!twin || *owner != *twin)) continue;
    if (is_regular(run.folder, candidate)) {
      copy.kind = LocalCopy::Kind::found;
      copy.path = candidate;
      if (i == 1) copy.file_kind = FileKind::html;
      if (i == 2) copy.file_kind = FileKind::css;
      return copy;
    }
  }
  return copy;
}

// Skips a UTF-8 byte order mark and leading white space, then compares without regard to case, so
// "\n <HTML>" matches "<html". The longest opening has 14 characters and fits the 16 kept; a
// longer one added here needs a larger cut.
bool looks_like_html(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' ||
                           head.front() == '\n' || head.front() == '\f')) {
    head.remove_prefix(1);
  }
  const std::string start = core::text::ascii_lower(head.substr(0, 16));
  for (std::string_view opening : {"<!doctype html", "<html", "<head", "<body", "<!--", "<meta", "<title"}) {
    if (start.starts_with(opening)) return true;
  }
  return false;
}

// The arguments taken by reference must outlive the whole coroutine, since they are used again
// after the wait for the pool.
core::async::Awaitable<void> record_file_and_queue_links(RunState& run, const Item& item,
                                                         const core::Url& page_url,
                                                         const std::string& path,
                                                         std::optional<FileEntry> given,
                                                         std::optional<FileKind> found_kind) {
  const std::string key = url_key(page_url);
  FileEntry entry;
  // A file nobody recorded is read back: its kind, when its name does not
  // tell, from its first bytes, and its links from all of them.
  const bool unknown = !given;
  if (given) {
    entry = std::move(*given);
  } else {
    entry.url = key;
    entry.path = path;
    entry.kind = found_kind ? *found_kind : detect_file_kind(std::nullopt, path);
  }
  // Sniffing is the last resort: a kind handed in or told by the name is taken as it is.
  const bool sniff = unknown && entry.kind == FileKind::other && !found_kind;
  // The size look-up and the re-read are file work: off the run's task.
  struct Disk {
    std::uint64_t size = 0;
    std::optional<std::string> bytes;
    bool html = false;
  };
  const std::uint64_t link_limit = link_read_limit();
  // Path and kind are copied into the job, while the folder is held by reference, so the run must
  // outlive it. A record that has links or is converted only gets its size looked up.
  auto look = [&folder = run.folder, path, kind = entry.kind,
               reread = entry.links.empty() && !entry.converted, sniff, link_limit]() {
    Disk disk;
    auto status = folder.status(path);
    if (!status || !*status) return disk;
    disk.size = (*status)->size;
    if (!(*status)->regular || !reread) return disk;
    if (sniff) {
      auto head = folder.read_file(path, 512);
      disk.html = head && looks_like_html(*head);
      if (!disk.html) return disk;
    } else if (kind == FileKind::other) {
      return disk;
    }
    auto bytes = folder.read_file(path, link_limit);
    if (bytes) disk.bytes = std::move(*bytes);
    return disk;
  };
  auto disk = co_await in_pool(run, std::move(look));
  if (disk) {
    entry.size = disk->size;
    // Must come before the extraction, which parses the bytes according to entry.kind.
    if (disk->html) entry.kind = FileKind::html;
    if (disk->bytes) {
      if (disk->size > link_limit) note_links_cut(run, std::string(page_url.href()), link_limit, disk->size);
      ExtractedLinks links = extract_links(*disk->bytes, entry.kind, page_url, entry.charset,
                                           run.engine.tags, referer_encoding(item));
      entry.links = link_pairs(links);
      entry.nofollow = links.nofollow;
      if (!entry.charset && !links.charset.empty()) entry.charset = links.charset;
    }
  } else {
    entry.size = 0;
  }
  // Links, nofollow and charset are taken out first, because the entry is moved into the state
  // below.
  std::vector<QueueLink> links = queue_links(entry.links);
  const bool nofollow = entry.nofollow;
  const std::string charset = entry.charset.value_or(std::string());
  {
    std::lock_guard lock(run.lock);
    // Reads the entry's path and URL, so it has to precede the move in put_file.
    register_local_path(run.state.paths, entry.path, entry.url);
    run.state.put_file(std::move(entry));
  }
  // Runs after the block has released the lock, which this call takes again for each candidate.
  update_mirror_queue(run, item, page_url, links, nofollow, charset);
}

void note_file_saved(RunState& run, const std::string& url, const std::string& path,
                     std::uint64_t bytes) {
  {
    std::lock_guard lock(run.lock);
    ++run.state.files_saved;
  }
  run.sink.emit(event::FileSaved{url, join_relative_path(run.output_dir, path), bytes});
}

void note_links_cut(RunState& run, const std::string& url, std::uint64_t limit, std::uint64_t size) {
  std::string message = links_cut_message(limit, size);
  spdlog::warn("{}: {}", url, message);
  std::lock_guard lock(run.lock);
  run.state.links_cut.push_back({url, std::move(message)});
}

}  // namespace quarnel::mirror
