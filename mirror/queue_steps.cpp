// The short steps that change the engine state for a download: queueing a
// page's links, finding the local copy of a URL, recording a kept file.
// Link parsing and the depth rules run before the lock is taken, and the
// lock is taken once per candidate, so other downloads interleave; the
// seen-set test and its insertion share one hold, so a URL key is queued at
// most once. Events are sent after the lock is released.
#include "core/async/blocking_pool.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace {

constexpr std::uint64_t kMaxLinkReadBytes = 64ull * 1024 * 1024;
constexpr int kRedirectLookups = 25;

std::uint8_t flags_of(const ExtractedLink& link) {
  return static_cast<std::uint8_t>((link.requisite ? kLinkRequisite : 0) |
                                   (link.relative ? kLinkRelative : 0));
}

std::optional<std::uint32_t> depth_limit(const MirrorOptions& options) {
  if (options.level) {
    if (*options.level == 0) return std::nullopt;
    return *options.level;
  }
  if (options.mirror) return std::nullopt;
  return 5;
}

bool is_regular(const core::fs::ConfinedFolder& folder, const std::string& path) {
  auto status = folder.status(path);
  return status && *status && (*status)->regular;
}

}  // namespace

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

std::vector<QueueLink> queue_links(const std::vector<std::pair<std::string, std::uint8_t>>& pairs) {
  std::vector<QueueLink> out;
  out.reserve(pairs.size());
  for (const auto& [text, flags] : pairs) {
    auto url = core::Url::parse(text);
    if (url) out.push_back({std::move(*url), flags});
  }
  return out;
}

void update_mirror_queue(RunState& run, const Item& parent, const core::Url& page_url,
                         const std::vector<QueueLink>& links, bool nofollow) {
  const MirrorOptions& options = run.options();
  const std::optional<std::uint32_t> limit = depth_limit(options);
  struct Candidate {
    const core::Url* url;
    bool requisite;
    bool relative;
    std::uint32_t depth;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(links.size());
  for (const QueueLink& link : links) {
    const bool requisite = link.flags & kLinkRequisite;
    const bool relative = link.flags & kLinkRelative;
    if (requisite && options.page_requisites) {
      candidates.push_back({&link.url, true, relative, parent.depth});
      continue;
    }
    if (!options.recursive) continue;
    if (nofollow && options.robots) continue;
    const std::uint32_t depth = parent.depth == UINT32_MAX ? UINT32_MAX : parent.depth + 1;
    if (limit && depth > *limit) continue;
    candidates.push_back({&link.url, false, relative, depth});
  }
  const std::string referer(page_url.href());
  for (const Candidate& c : candidates) {
    std::string key = url_key(*c.url);
    std::optional<event::Skipped> refused;
    {
      std::lock_guard lock(run.lock);
      EngineState& s = run.state;
      if (s.seen.contains(key)) continue;
      const LinkDecision verdict = run.engine.filter.check_link(*c.url, c.requisite, false, c.relative);
      if (verdict.kind != LinkDecision::Kind::skip) {
        s.insert_seen(key);
        Item item;
        item.url = std::string(c.url->href());
        item.referer = referer;
        item.depth = c.depth;
        item.requisite = c.requisite;
        item.traversal_only = verdict.kind == LinkDecision::Kind::traversal_only;
        s.push_back(std::move(item));
        continue;
      }
      if (!s.rejected.emplace(key, c.requisite).second) continue;
      ++s.files_skipped;
      refused = event::Skipped{std::move(key), std::string(verdict.reason)};
    }
    run.sink.emit(std::move(*refused));
  }
}

LocalCopy find_local_copy(RunState& run, const core::Url& url) {
  LocalCopy copy;
  {
    std::lock_guard lock(run.lock);
    EngineState& s = run.state;
    std::string key = url_key(url);
    for (int lookups = 0; lookups < kRedirectLookups; ++lookups) {
      auto file = s.files.find(key);
      if (file != s.files.end()) {
        if (is_regular(run.folder, file->second->path)) {
          copy.kind = LocalCopy::Kind::recorded;
          copy.path = file->second->path;
          copy.entry = *file->second;
        }
        return copy;
      }
      auto redirect = s.redirects.find(key);
      if (redirect == s.redirects.end()) break;
      key = redirect->second;
    }
  }
  const std::string path = url_to_local_path(run.engine.paths, url);
  std::vector<std::string> candidates{path};
  if (run.options().adjust_extension) {
    candidates.push_back(path + ".html");
    candidates.push_back(path + ".css");
  }
  std::lock_guard lock(run.lock);
  const std::string key = url_key(url);
  for (const std::string& candidate : candidates) {
    auto owner = local_path_owner(run.state.paths, candidate);
    if (owner && *owner != key) continue;
    if (is_regular(run.folder, candidate)) {
      copy.kind = LocalCopy::Kind::found;
      copy.path = candidate;
      return copy;
    }
  }
  return copy;
}

core::async::Awaitable<void> record_file_and_queue_links(RunState& run, const Item& item,
                                                         const core::Url& page_url,
                                                         const std::string& path,
                                                         std::optional<FileEntry> given) {
  const std::string key = url_key(page_url);
  FileEntry entry;
  if (given) {
    entry = std::move(*given);
  } else {
    entry.url = key;
    entry.path = path;
    entry.kind = detect_file_kind(std::nullopt, path);
  }
  const bool reread = (entry.kind == FileKind::html || entry.kind == FileKind::css) &&
                      entry.links.empty() && !entry.converted;
  // The size look-up and the re-read are file work: off the run's task.
  struct Disk {
    std::uint64_t size = 0;
    std::optional<std::string> bytes;
  };
  auto look = [&folder = run.folder, path, reread]() {
    Disk disk;
    auto status = folder.status(path);
    if (status && *status) disk.size = (*status)->size;
    if (reread && status && *status && (*status)->regular && (*status)->size <= kMaxLinkReadBytes) {
      auto bytes = folder.read_file(path, kMaxLinkReadBytes);
      if (bytes) disk.bytes = std::move(*bytes);
    }
    return disk;
  };
  auto disk = co_await in_pool(run, std::move(look));
  if (disk) {
    entry.size = disk->size;
    if (disk->bytes) {
      ExtractedLinks links =
          extract_links(*disk->bytes, entry.kind, page_url, entry.charset, run.engine.tags);
      entry.links = link_pairs(links);
      entry.nofollow = links.nofollow;
      if (!entry.charset && !links.charset.empty()) entry.charset = links.charset;
    }
  } else {
    entry.size = 0;
  }
  std::vector<QueueLink> links = queue_links(entry.links);
  const bool nofollow = entry.nofollow;
  {
    std::lock_guard lock(run.lock);
    register_local_path(run.state.paths, entry.path, entry.url);
    run.state.put_file(std::move(entry));
  }
  update_mirror_queue(run, item, page_url, links, nofollow);
}

void note_file_saved(RunState& run, const std::string& url, const std::string& path,
                     std::uint64_t bytes) {
  {
    std::lock_guard lock(run.lock);
    ++run.state.files_saved;
  }
  run.sink.emit(event::FileSaved{url, join_relative_path(run.output_dir, path), bytes});
}

}  // namespace quarnel::mirror
