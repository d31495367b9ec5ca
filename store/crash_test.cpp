// A writer process killed (SIGKILL) in the middle of its flushes: the file
// reopens intact, every committed page is there with the URLs it discovered,
// and the frontier resumes without losing or repeating a committed URL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::query_text;
using testing::raw_open;
using testing::TempDir;

core::PageRecord page_of(const std::string& url, std::uint32_t depth) {
  core::PageRecord r;
  r.url = url;
  r.depth = depth;
  r.is_internal = true;
  r.resource_type = core::ResourceType::html;
  r.fetch.url = url;
  r.fetch.final_url = url;
  r.fetch.status = 200;
  r.fetch.body.assign(2000, 'b');
  core::PageData d;
  d.titles = {"Page " + url};
  d.word_count = 300;
  r.data = d;
  return r;
}

void write_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) ::_exit(3);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The child: a crawl loop that claims one URL, queues the URLs it "found",
// writes its page and links, and reports what each flush made durable (queued
// rows reach the file with the flush, like the pages).
[[noreturn]] void crawl_until_killed(const std::filesystem::path& path, int fd, int round) {
  auto opened = CrawlFile::open(path);
  if (!opened) ::_exit(2);
  CrawlFile& file = **opened;
  if (!file.reset_in_flight()) ::_exit(2);
  std::vector<std::string> pending;
  std::vector<std::string> pending_found;
  for (int n = 0;; ++n) {
    auto claimed = file.claim_frontier(1);
    if (!claimed) ::_exit(2);
    if (claimed->empty()) break;
    const FrontierEntry entry = claimed->front();
    std::vector<FrontierEntry> found;
    std::vector<core::Link> links;
    for (int k = 0; k < 3; ++k) {
      const std::string to = entry.url + "/" + std::to_string(round) + "-" + std::to_string(k);
      core::Link link;
      link.from = entry.url;
      link.to = to;
      links.push_back(std::move(link));
      if (entry.depth < 6) found.push_back({to, entry.depth + 1});
    }
    // As the engine does: the page's discoveries are queued before the page
    // is handed in.
    if (!found.empty()) {
      if (!file.enqueue(found)) ::_exit(2);
      for (const auto& f : found) pending_found.push_back(f.url);
    }
    if (!file.write_page(page_of(entry.url, entry.depth))) ::_exit(2);
    if (!file.write_links(links)) ::_exit(2);
    pending.push_back(entry.url);
    if (pending.size() == 40) {
      if (!file.flush_pending()) ::_exit(2);
      for (const auto& url : pending) write_line(fd, "P " + url);
      for (const auto& url : pending_found) write_line(fd, "E " + url);
      write_line(fd, "F");
      pending.clear();
      pending_found.clear();
    }
  }
  (void)file.close();
  ::_exit(0);
}

struct Reported {
  std::set<std::string> pages;
  std::set<std::string> enqueued;
};

// Starts a child, kills it after `flushes` reported flushes, and collects
// every complete line it reported.
void run_and_kill(const std::filesystem::path& path, int round, int flushes, unsigned delay_us,
                  Reported& reported) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    crawl_until_killed(path, fds[1], round);
  }
  ::close(fds[1]);
  std::string buffer;
  int seen = 0;
  bool killed = false;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = buffer.substr(start, nl - start);
      if (line == "F") {
        ++seen;
      } else if (line.starts_with("P ")) {
        reported.pages.insert(line.substr(2));
      } else if (line.starts_with("E ")) {
        reported.enqueued.insert(line.substr(2));
      }
    }
    buffer.erase(0, start);
    if (!killed && seen >= flushes) {
      ::usleep(delay_us);  // lands the kill somewhere inside the next batch
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (killed) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

void expect_consistent(const std::filesystem::path& path, const Reported& reported) {
  auto db = raw_open(path, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_text(*db, "PRAGMA integrity_check"), "ok");
  std::set<std::string> pages;
  {
    auto s = db->prepare("SELECT url FROM pages");
    while (*(*s)->step()) pages.insert((*s)->column_text(0));
  }
  for (const auto& url : reported.pages) EXPECT_TRUE(pages.contains(url)) << "lost page " << url;
  std::set<std::string> queued;
  {
    auto s = db->prepare(
        "SELECT u.url, f.state, EXISTS(SELECT 1 FROM pages p WHERE p.id=f.url_id) "
        "FROM frontier f JOIN urls u ON u.id=f.url_id");
    while (*(*s)->step()) {
      const std::string url = (*s)->column_text(0);
      const auto state = (*s)->column_int64(1);
      const bool has_page = (*s)->column_int64(2) != 0;
      queued.insert(url);
      // Done means written; a written page never waits to be fetched again.
      EXPECT_EQ(state == 2, has_page) << url << " state " << state;
    }
  }
  for (const auto& url : reported.enqueued) {
    EXPECT_TRUE(queued.contains(url) || pages.contains(url)) << "lost queued url " << url;
  }
  EXPECT_EQ(query_text(*db, "SELECT value FROM meta WHERE key='page_count'"),
            std::to_string(pages.size()));
  // Every page on disk has its discoveries on disk, whenever the kill came.
  EXPECT_EQ(query_text(*db,
                       "SELECT COUNT(*) FROM links l JOIN pages p ON p.id=l.from_id "
                       "WHERE p.depth<6 AND NOT EXISTS(SELECT 1 FROM frontier f WHERE "
                       "f.url_id=l.to_id) AND NOT EXISTS(SELECT 1 FROM pages q WHERE q.id=l.to_id)"),
            "0");
}

TEST(CrashSafety, KilledWritersLeaveAConsistentResumableFile) {
  TempDir dir;
  const auto path = dir / "crash.quarnel";
  {
    auto file = CrawlFile::create(path, core::default_crawl_config());
    ASSERT_TRUE(file.ok());
    std::vector<FrontierEntry> seeds;
    for (int i = 0; i < 20; ++i) seeds.push_back({"https://site/" + std::to_string(i), 0});
    ASSERT_TRUE((*file)->enqueue(seeds).ok());
    ASSERT_TRUE((*file)->close().ok());
  }
  Reported reported;
  std::mt19937 random(42);
  for (int round = 0; round < 4; ++round) {
    run_and_kill(path, round, 2 + round, random() % 3000, reported);
    expect_consistent(path, reported);
  }

  // Resume: every URL still queued or in flight is claimed exactly once, and
  // none of them already has its page.
  auto file = CrawlFile::open(path);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->reset_in_flight().ok());
  EXPECT_EQ((*file)->in_flight_count(), 0);
  std::set<std::string> claimed;
  const auto expected = (*file)->queued_count();
  for (;;) {
    auto batch = (*file)->claim_frontier(500);
    ASSERT_TRUE(batch.ok());
    if (batch->empty()) break;
    for (const auto& e : *batch) {
      EXPECT_TRUE(claimed.insert(e.url).second) << "claimed twice " << e.url;
      EXPECT_FALSE(reported.pages.contains(e.url)) << "committed page queued again " << e.url;
    }
  }
  EXPECT_EQ(static_cast<std::int64_t>(claimed.size()), expected);
  EXPECT_FALSE(reported.pages.empty());
}

}  // namespace
}  // namespace quarnel::store
