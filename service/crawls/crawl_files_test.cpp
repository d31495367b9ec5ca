#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "render/test_support.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "store/crawl_file_io.h"
#include "store/crawl_file_testing.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Files {
  TempDir dir{"quarnel-files"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  template <class T>
  T run(Awaitable<T> op) {
    return block_on(service, std::move(op));
  }
  std::filesystem::path make(const std::filesystem::path& path, std::vector<testing::HandPage> pages = {{"https://s.test/"}}) {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    auto file = testing::make_crawl_file(path, config, pages);
    EXPECT_TRUE(file->close());
    return path;
  }
};

// Closing a crawl whose file left its name: a file moved away keeps its
// plug-in store under the old name, where the crawl left it; a file with no
// name left takes it along.
TEST(CloseCrawl, ThePluginStoreOfAMovedFileStaysAndADeletedOnesGoes) {
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved away" : "deleted");
    Files f;
    const auto path = f.make(f.service.crawls_dir() / "site.quarnel");
    auto id = f.run(f.service.open_crawl(path));
    ASSERT_TRUE(id) << id.error().message;
    const std::string store_file = path.string() + "-plugins.db";
    ASSERT_TRUE(std::filesystem::exists(store_file));
    if (moved) {
      std::filesystem::rename(path, f.dir / "away.quarnel");
    } else {
      std::filesystem::remove(path);
    }
    ASSERT_TRUE(f.run(f.service.close_crawl(*id)));
    EXPECT_EQ(std::filesystem::exists(store_file), moved);
  }
}

TEST(OpenCrawl, OneEntryPerFileWhateverThePathsSpelling) {
  Files f;
  const auto path = f.make(f.dir / "a" / "site.quarnel");
  auto events = f.service.subscribe();
  auto first = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, "site");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(f.dir.path());
  EXPECT_EQ(*f.run(f.service.open_crawl("a//./site.quarnel")), "site");
  std::filesystem::current_path(cwd);
  int opened = 0;
  for (auto e = events.try_receive(); e.value; e = events.try_receive()) opened += std::holds_alternative<event::CrawlOpened>(*e.value);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(f.service.settings().recent_crawls, std::vector<std::string>{std::filesystem::canonical(path).string()});

  const auto twin = f.make(f.dir / "b" / "site.quarnel");
  EXPECT_EQ(*f.run(f.service.open_crawl(twin)), "site-2");
  ASSERT_TRUE(f.run(f.service.close_crawl("site")));
  EXPECT_EQ(*f.run(f.service.open_crawl(f.make(f.dir / "c" / "site.quarnel"))), "site");

  auto missing = f.run(f.service.open_crawl("nowhere/x.quarnel"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, "nowhere/x.quarnel does not exist");
  f.dir.write("not-a-crawl.quarnel", "hello");
  EXPECT_FALSE(f.run(f.service.open_crawl(f.dir / "not-a-crawl.quarnel")));
}

TEST(OpenCrawl, TheConfigurationHandedOutHasNoSecrets) {
  Files f;
  core::CrawlConfig config;
  config.start_urls = {"https://user:secret@s.test/"};
  config.headers = {{"Authorization", "Bearer abc"}};
  auto file = testing::make_crawl_file(f.dir / "s.quarnel", config, {{"https://s.test/"}});
  ASSERT_TRUE(file->close());
  auto id = f.run(f.service.open_crawl(f.dir / "s.quarnel"));
  auto handed = f.run(f.service.crawl_config(*id));
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->start_urls[0], "https://user:********@s.test/");
  EXPECT_EQ(handed->headers[0].second, "********");
  // Nor does the crawl file itself: it was written with its secrets masked.
  EXPECT_EQ((*f.service.get_crawl(*id))->file->config().headers[0].second, "********");
}

TEST(CloseCrawl, WaitsForOtherHoldersAndReleasesTheFile) {
  Files f;
  auto id = f.run(f.service.open_crawl(f.make(f.dir / "held.quarnel")));
  auto held = *f.service.get_crawl(*id);
  std::thread letgo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held.reset();
  });
  auto closed = f.run(f.service.close_crawl(*id));
  letgo.join();
  ASSERT_TRUE(closed) << closed.error().message;
  EXPECT_FALSE(f.service.get_crawl(*id));
  EXPECT_EQ(f.run(f.service.close_crawl("held")).error().kind, ServiceErrorKind::NotFound);
}

TEST(ListCrawls, StoredAndOpenCrawlsNewestFirst) {
  Files f;
  const auto stored = f.make(f.service.crawls_dir() / "stored.quarnel");
  f.make(f.service.crawls_dir() / "sub" / "deeper.quarnel");
  f.dir.write("data/crawls/junk.quarnel", "not sqlite");
  auto open_id = f.run(f.service.open_crawl(f.make(f.dir / "outside" / "open.quarnel")));
  ASSERT_TRUE(open_id);
  auto list = f.run(f.service.list_crawls());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  std::set<std::string> names;
  for (const auto& row : *list) names.insert(row.name + (row.open ? "*" : ""));
  EXPECT_EQ(names, (std::set<std::string>{"stored", "open*"}));
  for (const auto& row : *list) {
    EXPECT_EQ(row.start_url, "https://s.test/");
    EXPECT_GT(row.size_bytes, 0u);
  }
  // Opening a listed file lists it once, as open.
  ASSERT_TRUE(f.run(f.service.open_crawl(stored)));
  EXPECT_EQ(f.run(f.service.list_crawls())->size(), 2u);
}

// A file written before the creation time was stored lists with one time,
// whether it is open or not: its birth time, not 1970 while it is closed
// (which would move it from the bottom of the list to the top once opened).
TEST(ListCrawls, AFileWithoutAStoredCreationTimeListsWithOneTimeOpenOrClosed) {
  Files f;
  const auto path = f.make(f.service.crawls_dir() / "early.quarnel");
  {
    auto db = store::sqlite::Connection::open(path.string(), store::sqlite::OpenMode::read_write, 5000);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("DELETE FROM meta WHERE key='created_at'").ok());
  }
  const auto listed = [&]() -> CrawlSummary {
    auto list = f.run(f.service.list_crawls());
    EXPECT_TRUE(list);
    for (const CrawlSummary& row : *list) {
      if (row.path.filename() == path.filename()) return row;
    }
    ADD_FAILURE() << "not listed";
    return {};
  };
  const CrawlSummary closed = listed();
  EXPECT_NE(closed.created, core::Timestamp{}) << "the epoch";
  EXPECT_EQ(closed.told.created, closed.created);
  auto id = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(id) << id.error().message;
  const CrawlSummary open = listed();
  ASSERT_TRUE(open.open);
  EXPECT_EQ(open.created, closed.created);
  EXPECT_EQ(open.told.created, closed.created);
  EXPECT_EQ(f.run(f.service.crawl_status(*id))->told.created, closed.created);
}

// A crawl whose run failed says why, also once no program holds it: listed
// closed, and opened again from its file.
TEST(ListCrawls, ACrawlThatFailedInItsRunSaysWhyOpenOrClosed) {
  Files f;
  const auto path = f.service.crawls_dir() / "broken.quarnel";
  {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    auto file = testing::make_crawl_file(path, config, {{"https://s.test/"}, {"https://s.test/a"}});
    ASSERT_TRUE(file->write_state_meta(CrawlState::failed));
    ASSERT_TRUE(file->set_run_error(std::string("database or disk is full")));
    ASSERT_TRUE(file->close());
  }
  auto list = f.run(f.service.list_crawls());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().told.outcome, CrawlOutcome::failed);
  EXPECT_EQ(list->front().told.reason, std::optional<std::string>("database or disk is full")) << "closed";
  auto id = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(id) << id.error().message;
  auto status = f.run(f.service.crawl_status(*id));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->told.outcome, CrawlOutcome::failed);
  EXPECT_EQ(status->told.reason, std::optional<std::string>("database or disk is full")) << "open";
}

// The plug-in columns of the open crawl of that id.
std::size_t renamed_crawl_columns(Files& f, const std::string& id) {
  auto crawl = f.service.get_crawl(id);
  if (!crawl) return 0;
  auto columns = (*crawl)->plugin_data->columns_for_url("https://s.test/");
  return columns ? columns->size() : 0;
}

TEST(RenameCrawl, MovesTheFileWithItsSideFilesAndReopensIt) {
  Files f;
  const auto path = f.make(f.service.crawls_dir() / "old.quarnel");
  {
    auto data = PluginData::open(f.service.crawls_dir() / "old.quarnel-plugins.db");
    ASSERT_TRUE(data);
    (*data)->record_columns("https://s.test/", "p", core::json::Object{{"k", core::json::Value(1)}});
  }
  auto id = f.run(f.service.open_crawl(path));
  // Pages committed while the crawl is open live in the write-ahead log until
  // a checkpoint; the rename must carry them.
  {
    auto crawl = *f.service.get_crawl(*id);
    for (int i = 0; i < 50; ++i) {
      core::PageRecord page;
      page.url = "https://s.test/p" + std::to_string(i);
      ASSERT_TRUE(crawl->io->write_page(page));
    }
    ASSERT_TRUE(crawl->file->flush_pending());
  }
  EXPECT_EQ(f.run(f.service.rename_crawl(CrawlId{*id}, "  !!! ")).error().message, "the new name is empty");
  auto same = f.run(f.service.rename_crawl(CrawlId{*id}, "old"));
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(same.error().message, (f.service.crawls_dir() / "old.quarnel").string() + " already exists");
  EXPECT_TRUE(f.service.get_crawl("old"));  // open again

  auto renamed = f.run(f.service.rename_crawl(CrawlId{"old"}, "New name"));
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_EQ(renamed->crawl_id, "New-name");
  EXPECT_EQ(renamed->pages, 51u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(renamed_crawl_columns(f, "New-name"), 1u);
  const std::vector<std::string> recent = f.service.settings().recent_crawls;
  EXPECT_EQ(recent.front(), std::filesystem::canonical(f.service.crawls_dir() / "New-name.quarnel").string());
  EXPECT_EQ(std::count(recent.begin(), recent.end(),
                       std::filesystem::canonical(f.service.crawls_dir()).string() + "/old.quarnel"),
            0);
}

// A rename meets a read under way in another program: the crawl's last
// writes, still in its log, cannot be folded into the file before it moves,
// and a log left under the old name would be lost to it. Nothing moves, and
// the crawl is open again as it was; once the read ends, the rename carries
// every page.
TEST(RenameCrawl, AReadUnderWayThatKeepsTheLogUnfoldedMovesNothing) {
  namespace fs = std::filesystem;
  Files f;
  const auto path = f.make(f.service.crawls_dir() / "old.quarnel");
  auto id = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(id) << id.error().message;
  auto reader = store::sqlite::Connection::open(path.string(), store::sqlite::OpenMode::read_only, 0);
  ASSERT_TRUE(reader);
  ASSERT_TRUE((*reader)->exec("BEGIN; SELECT count(*) FROM pages;"));
  {
    auto crawl = *f.service.get_crawl(*id);
    for (int i = 0; i < 20; ++i) {
      core::PageRecord page;
      page.url = "https://s.test/p" + std::to_string(i);
      ASSERT_TRUE(crawl->io->write_page(page));
    }
    ASSERT_TRUE(crawl->file->flush_pending());
  }
  ASSERT_GT(fs::file_size(path.string() + "-wal"), 0u);

  auto refused = f.run(f.service.rename_crawl(CrawlId{*id}, "new"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(refused.error().message, path.string() + " is still being read; try again");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(f.service.crawls_dir() / "new.quarnel"));
  EXPECT_FALSE(fs::exists(f.service.crawls_dir() / "new.quarnel-plugins.db"));
  EXPECT_TRUE(f.service.get_crawl("old")) << "open again";

  ASSERT_TRUE((*reader)->exec("COMMIT"));
  reader->reset();
  auto renamed = f.run(f.service.rename_crawl(CrawlId{"old"}, "new"));
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_EQ(renamed->pages, 21u);
}

// A name in any script keeps its letters in the file's name, the id and the
// crawl list; distinct names never meet in one file, and a name without
// letters or one the system keeps for a device is refused with its reason.
TEST(RenameCrawl, NamesOfEveryScriptKeepTheirLetters) {
  Files f;
  const struct {
    std::string name, file;
  } cases[] = {
      {"ショップ 12月 テスト", "ショップ-12月-テスト"},
      {"テスト", "テスト"},
      {"セール 12月", "セール-12月"},
      {"Магазин: тест", "Магазин--тест"},
      {"हिन्दी साइट", "हिन्दी-साइट"},
      {"متجر ١٢", "متجر-١٢"},
      // The same name typed with a combining accent names the same file.
      {"Cafe\xcc\x81 cre\xcc\x80me", "Caf\xc3\xa9-cr\xc3\xa8me"},
  };
  std::set<std::string> listed;
  std::filesystem::path current;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto path = f.make(f.service.crawls_dir() / ("c" + std::to_string(i) + ".quarnel"));
    auto renamed = f.run(f.service.rename_crawl(CrawlPath{path}, cases[i].name));
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_EQ(renamed->crawl_id, cases[i].file);
    EXPECT_EQ(renamed->path.filename().string(), cases[i].file + ".quarnel");
    listed.insert(cases[i].file);
    current = renamed->path;
    ASSERT_TRUE(f.run(f.service.close_crawl(*renamed->crawl_id)));
  }
  // Distinct names, distinct files: each is listed under its own.
  std::set<std::string> names;
  const auto rows = f.run(f.service.list_crawls());
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) names.insert(row.name);
  EXPECT_EQ(names, listed);
  EXPECT_EQ(names.size(), std::size(cases));

  const struct {
    std::string name;
    ServiceErrorReason reason;
  } refused[] = {
      {"  !!! ", ServiceErrorReason::name_unusable},
      {"\xe3\x80\x80", ServiceErrorReason::name_unusable},  // an ideographic space
      {"con", ServiceErrorReason::name_reserved},
      {"LPT1.txt", ServiceErrorReason::name_reserved},
      // Another spelling of a name in use: refused, never written over.
      {"ショップ\xe3\x80\x80" "12月\xe3\x80\x80テスト", ServiceErrorReason::name_taken},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    auto result = f.run(f.service.rename_crawl(CrawlPath{current}, r.name));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().reason, r.reason);
  }
  EXPECT_TRUE(std::filesystem::exists(f.service.crawls_dir() / "ショップ-12月-テスト.quarnel"));
  EXPECT_TRUE(std::filesystem::exists(current));
}

// A crawl renamed away, its file then deleted by hand, leaves its plug-in
// store under the name: renaming another crawl to that name is refused
// before anything moves, so that crawl keeps its own store and the store
// left there is never paired with it.
TEST(RenameCrawl, ANameWhoseStoreIsStillThereIsRefusedBeforeAnythingMoves) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open, named by its id" : "closed, named by its path");
    Files f;
    namespace fs = std::filesystem;
    const fs::path crawls = f.service.crawls_dir();
    for (const char* name : {"c1", "c2"}) {
      f.make(crawls / (std::string(name) + ".quarnel"));
      auto data = PluginData::open(crawls / (std::string(name) + ".quarnel-plugins.db"));
      ASSERT_TRUE(data);
      (*data)->record_columns("https://s.test/", name, core::json::Object{{"k", core::json::Value(1)}});
    }
    auto first = f.run(f.service.rename_crawl(CrawlPath{crawls / "c1.quarnel"}, "zzz"));
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(f.run(f.service.close_crawl(*first->crawl_id)));
    fs::remove(crawls / "zzz.quarnel");
    ASSERT_TRUE(fs::exists(crawls / "zzz.quarnel-plugins.db"));
    if (open) {
      ASSERT_TRUE(f.run(f.service.open_crawl(crawls / "c2.quarnel")));
    }
    const CrawlTarget target = open ? CrawlTarget(CrawlId{"c2"}) : CrawlTarget(CrawlPath{crawls / "c2.quarnel"});
    auto refused = f.run(f.service.rename_crawl(target, "zzz"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::Conflict);
    EXPECT_EQ(refused.error().message, (crawls / "zzz.quarnel-plugins.db").string() + " already exists");
    EXPECT_EQ(refused.error().reason, ServiceErrorReason::name_taken);
    std::vector<std::string> files;  // the logs and indexes of open files aside
    for (const auto& entry : fs::directory_iterator(crawls)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    // The lock files that the crawls' writes made stay, zzz's beside its store.
    EXPECT_EQ(files, (std::vector<std::string>{"c2.quarnel", "c2.quarnel-lock", "c2.quarnel-plugins.db",
                                               "zzz.quarnel-lock", "zzz.quarnel-plugins.db"}));
    EXPECT_EQ(static_cast<bool>(f.service.get_crawl("c2")), open) << "as it was";
    auto left = PluginData::open(crawls / "zzz.quarnel-plugins.db");
    ASSERT_TRUE(left);
    auto columns = (*left)->columns_for_url("https://s.test/");
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 1u);
    EXPECT_EQ((*columns)[0].first, "c1") << "the store left there is still the first crawl's";
  }
}

TEST(RenameCrawl, ByPathOnlyCrawlFiles) {
  Files f;
  f.dir.write("notes.txt", "keep me");
  auto refused = f.run(f.service.rename_crawl(CrawlPath{f.dir / "notes.txt"}, "x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
  f.dir.write("fake.quarnel", "not sqlite");
  EXPECT_FALSE(f.run(f.service.rename_crawl(CrawlPath{f.dir / "fake.quarnel"}, "x")));
  EXPECT_TRUE(std::filesystem::exists(f.dir / "fake.quarnel"));
  EXPECT_EQ(f.run(f.service.rename_crawl(CrawlPath{f.dir / "gone.quarnel"}, "x")).error().message,
            (f.dir / "gone.quarnel").string() + " does not exist");
  // A stored crawl that was not open is open after its rename.
  f.make(f.dir / "closed.quarnel");
  auto renamed = f.run(f.service.rename_crawl(CrawlPath{f.dir / "closed.quarnel"}, "opened"));
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_TRUE(renamed->open);
  EXPECT_TRUE(f.service.get_crawl("opened"));
  // An open crawl named by its path is closed for the move and open after it.
  auto again = f.run(f.service.rename_crawl(CrawlPath{f.dir / "opened.quarnel"}, "moved"));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(f.service.get_crawl("opened"));
  EXPECT_TRUE(f.service.get_crawl("moved"));
}

TEST(DeleteCrawl, RemovesTheFileAndItsSideFilesOnly) {
  Files f;
  const auto path = f.make(f.service.crawls_dir() / "doomed.quarnel");
  f.dir.write("data/crawls/doomed.quarnel-plugins.db", "x");
  // What was set aside beside it was kept only until the crawl goes.
  f.dir.write("data/crawls/doomed.quarnel-wal.foreign", "x");
  f.dir.write("data/crawls/doomed.quarnel-plugins.db-wal.foreign.1", "x");
  auto id = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(f.run(f.service.delete_crawl(CrawlPath{path})));  // closes it first
  EXPECT_FALSE(f.service.get_crawl(*id));
  EXPECT_EQ(testing::tree_listing(f.service.crawls_dir()), "");
  EXPECT_TRUE(f.service.settings().recent_crawls.empty());

  EXPECT_TRUE(f.run(f.service.delete_crawl(CrawlPath{f.dir / "never.quarnel"})));
  EXPECT_EQ(f.run(f.service.delete_crawl(CrawlId{"doomed"})).error().kind, ServiceErrorKind::NotFound);
  f.dir.write("precious.txt", "keep");
  f.dir.write("precious.txt-wal", "keep");
  EXPECT_EQ(f.run(f.service.delete_crawl(CrawlPath{f.dir / "precious.txt"})).error().kind,
            ServiceErrorKind::InvalidInput);
  EXPECT_EQ(f.run(f.service.delete_crawl(CrawlPath{f.dir / "precious.txt-missing"})).error().kind,
            ServiceErrorKind::InvalidInput);
  f.dir.write("other.quarnel", "a text file named like a crawl");
  EXPECT_FALSE(f.run(f.service.delete_crawl(CrawlPath{f.dir / "other.quarnel"})));
  EXPECT_TRUE(std::filesystem::exists(f.dir / "precious.txt-wal"));
  EXPECT_TRUE(std::filesystem::exists(f.dir / "other.quarnel"));
}

TEST(DeleteCrawl, ARemoteCallerReachesOnlyTheCrawlsFolder) {
  Files f;
  namespace fs = std::filesystem;
  const fs::path crawls = f.service.crawls_dir();
  const auto outside = f.make(f.dir / "elsewhere" / "kept.quarnel");
  const auto inside = f.make(crawls / "listed.quarnel");
  fs::create_symlink(outside, crawls / "link.quarnel");
  f.dir.write("data/crawls/lookalike.quarnel", "a text file named like a crawl");
  struct Refused {
    fs::path path;
    ServiceErrorKind kind;
  };
  const std::vector<Refused> refused = {
      {outside, ServiceErrorKind::InvalidInput},                            // absolute, outside, not open
      {crawls / ".." / ".." / "elsewhere" / "kept.quarnel", ServiceErrorKind::InvalidInput},  // ".." out
      {crawls / "link.quarnel", ServiceErrorKind::InvalidInput},            // a link leading out
      {crawls / "lookalike.quarnel", ServiceErrorKind::Storage},            // not a crawl file
      {crawls / "never.quarnel", ServiceErrorKind::NotFound},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.path.string());
    auto deleted = f.run(f.service.delete_crawl(CrawlPath{r.path}, Caller::remote));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind, r.kind) << deleted.error().message;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(crawls / "lookalike.quarnel"));
  EXPECT_TRUE(fs::is_symlink(crawls / "link.quarnel"));

  ASSERT_TRUE(f.run(f.service.delete_crawl(CrawlPath{inside}, Caller::remote)));
  EXPECT_FALSE(fs::exists(inside));
  // A remote caller opens, resumes and deletes nothing outside the folder:
  // neither by path, nor through a link, nor by the id of a crawl the local
  // user opened there; and a refused open leaves no side file beside it.
  for (const fs::path& path : {outside, crawls / "link.quarnel"}) {
    auto opened = f.run(f.service.open_crawl(path, Caller::remote));
    ASSERT_FALSE(opened) << path;
    EXPECT_EQ(opened.error().kind, ServiceErrorKind::InvalidInput) << path;
  }
  for (const char* side : {"-wal", "-shm", "-plugins.db"}) {
    EXPECT_FALSE(fs::exists(outside.string() + side)) << side;
  }
  auto opened_here = f.run(f.service.open_crawl(outside));
  ASSERT_TRUE(opened_here);
  EXPECT_FALSE(f.run(f.service.delete_crawl(CrawlPath{outside}, Caller::remote)));
  EXPECT_FALSE(f.run(f.service.delete_crawl(CrawlId{*opened_here}, Caller::remote)));
  EXPECT_FALSE(f.run(f.service.resume_crawl(*opened_here, Caller::remote)));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(f.run(f.service.delete_crawl(CrawlId{*opened_here})));
  EXPECT_FALSE(fs::exists(outside));
  // The local user is not held to the folder.
  const auto own = f.make(f.dir / "mine" / "own.quarnel");
  EXPECT_TRUE(f.run(f.service.delete_crawl(CrawlPath{own})));
  EXPECT_FALSE(fs::exists(own));
}

// A link at the crawl's plug-in store name leads out of the data folder:
// a remote caller's opening and a reader's are refused with a message that
// names it, and nothing is made or opened where it leads.
TEST(OpenCrawl, ALinkAtThePluginStoresNameIsNeverFollowed) {
  namespace fs = std::filesystem;
  Files f;
  const auto path = f.make(f.service.crawls_dir() / "x.quarnel");
  const fs::path outside = f.dir / "outside";
  fs::create_directories(outside);
  const fs::path store = path.string() + "-plugins.db";
  fs::create_symlink(outside / "made.db", store);
  for (const bool reading : {false, true}) {
    SCOPED_TRACE(reading ? "a reader" : "a remote caller");
    auto opened = reading ? f.run(f.service.open_crawl_for_reading(path))
                          : f.run(f.service.open_crawl(path, Caller::remote));
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.error().message, ::testing::HasSubstr(store.string() + " is a symbolic link"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(store));
  }
}

// The crawl file a remote delete proved is the one it removes: a link put
// at its name between the check and the opening is refused, and neither the
// link nor the crawl it leads to is touched.
TEST(DeleteCrawl, ALinkPutAtTheNameAfterTheCheckIsRefused) {
  namespace fs = std::filesystem;
  Files f;
  const auto path = f.make(f.service.crawls_dir() / "x.quarnel");
  const auto outside = f.make(f.dir / "outside" / "kept.quarnel");
  const std::string outside_bytes = bytes_of(outside);
  bool swapped = false;
  store::set_before_open_hook([&](const fs::path& opened) {
    if (swapped || opened != path) return;
    swapped = true;
    fs::rename(path, f.dir / "moved.quarnel");
    fs::create_symlink(outside, path);
  });
  auto deleted = f.run(f.service.delete_crawl(CrawlPath{path}, Caller::remote));
  store::set_before_open_hook({});
  ASSERT_TRUE(swapped);
  ASSERT_FALSE(deleted);
  EXPECT_THAT(deleted.error().message, ::testing::HasSubstr("replaced by another file"));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(bytes_of(outside), outside_bytes);
  for (const char* side : {"-wal", "-shm", "-plugins.db"}) {
    EXPECT_FALSE(fs::exists(outside.string() + side)) << side;
  }
}

TEST(OpenCrawl, AFileThatIsNoCrawlGetsNothingWrittenBesideIt) {
  Files f;
  namespace fs = std::filesystem;
  // Another program's database in WAL mode: reading it through SQLite would
  // create its -shm and fold its log in.
  const fs::path foreign = f.dir / "other" / "app.quarnel";
  fs::create_directories(foreign.parent_path());
  {
    auto db = store::sqlite::Connection::open(foreign.string(), store::sqlite::OpenMode::read_write_create, 1000);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"));
  }
  const std::string before = testing::tree_listing(foreign.parent_path());
  auto opened = f.run(f.service.open_crawl(foreign));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "storage: not a Quarnel crawl file");
  EXPECT_FALSE(f.run(f.service.delete_crawl(CrawlPath{foreign})));
  EXPECT_EQ(testing::tree_listing(foreign.parent_path()), before);
}

TEST(DataReset, EmptiesWhatTheServiceOwns) {
  Files f;
  f.make(f.service.crawls_dir() / "one.quarnel");
  ASSERT_TRUE(f.run(f.service.open_crawl(f.make(f.dir / "outside.quarnel"))));
  ASSERT_TRUE(f.service.save_profile("Mine", {}));
  f.dir.write("data/profiles/Large site.json", "{}");
  f.dir.write("data/profiles/Old.json.broken", "{");  // a profile kept aside holds one too
  // Lock files another program may hold at this moment.
  for (const char* p : {"data/profiles/Other.lock", "data/mirrors.lock", "data/cookies.lock", "data/gui-settings.lock",
                        "data/plugin-state/mine.state.lock"}) {
    f.dir.write(p, "");
  }
  for (const char* p : {"data/exports/a.csv", "data/mirrors/x/index.html", "data/plugin-state/plugins.json",
                        "data/mirrors.json", "data/gui-settings.json", "data/plugins/mine.rhai"}) {
    f.dir.write(p, "x");
  }
  ASSERT_TRUE(f.service.ensure_mcp_token());
  f.service.with_mirror_jobs([](std::vector<MirrorJob>& jobs) { MirrorJob job;
    job.id = "j";
    jobs.push_back(std::move(job)); });
  EXPECT_EQ(f.run(f.service.reset_data()).error().message,
            "a website download is still running: stop it before resetting");
  EXPECT_TRUE(std::filesystem::exists(f.service.crawls_dir() / "one.quarnel"));
  f.service.with_mirror_jobs([](std::vector<MirrorJob>& jobs) { jobs[0].status = MirrorJobStatus::completed; });

  ASSERT_TRUE(f.run(f.service.reset_data()));
  EXPECT_TRUE(f.service.open_crawl_ids().empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir / "outside.quarnel"));
  // The lock of mirrors.json stays for whoever holds it (the test below).
  EXPECT_EQ(testing::tree_listing(f.dir / "data"),
            "cookies.lock\ncrawls/\ngui-settings.lock\nmirrors.lock\nplugin-state/\nplugin-state/mine.state.lock\n"
            "plugins/\nplugins/eeat_checker.rhai\n"
            "plugins/heading_structure.rhai\nplugins/mine.rhai\nplugins/thin_content_by_template.rhai\nprofiles/\n"
            "profiles/Mine.lock\nprofiles/Other.lock\nsettings.json\nsettings.lock\n");
  EXPECT_TRUE(f.service.mirror_jobs().empty());
  EXPECT_FALSE(f.service.settings().mcp.token);
  EXPECT_EQ(f.service.list_profiles()->size(), 4u);
}

// The lock files of the files a reset removes stay where they are: another
// program may hold one (a crawl saving its cookies, a plug-in its state),
// and a new lock file made beside it would let a third change the file at
// the same time.
TEST(DataReset, LeavesTheLockFilesOtherProgramsMayHold) {
  Files f;
  const char* locks[] = {"data/cookies.lock", "data/mirrors.lock", "data/gui-settings.lock",
                         "data/plugin-state/p.state.lock"};
  for (const char* p : {"data/cookies.json", "data/mirrors.json", "data/gui-settings.json",
                        "data/plugin-state/p.state.json", "data/plugin-state/plugins.json"}) {
    f.dir.write(p, "[]");
  }
  for (const char* p : locks) f.dir.write(p, "");
  const int held = ::open((f.dir / "data/cookies.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  struct stat before {};
  ASSERT_EQ(::fstat(held, &before), 0);
  ASSERT_TRUE(f.run(f.service.reset_data()));
  EXPECT_EQ(testing::tree_listing(f.dir / "data"),
            "cookies.lock\ncrawls/\ngui-settings.lock\nmirrors.lock\nplugin-state/\nplugin-state/p.state.lock\n"
            "plugins/\nplugins/eeat_checker.rhai\nplugins/heading_structure.rhai\n"
            "plugins/thin_content_by_template.rhai\nprofiles/\nsettings.json\nsettings.lock\n");
  struct stat after {};
  ASSERT_EQ(::stat((f.dir / "data/cookies.lock").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the held lock file was replaced";
  ::close(held);
}

// Error pages that cannot be counted are not told as none without a word:
// the log says why, once for each page count, while the status answers.
TEST(CrawlStatus, ErrorPagesThatCannotBeCountedAreSaidInTheLog) {
  render::testing::LogCapture logs;  // declared first: the service may log as it goes
  Files f;
  const auto path = f.make(f.dir / "e.quarnel", {{"https://s.test/"}, {"https://s.test/gone", 404}});
  {
    // A file the count cannot read: its column of fetch errors is gone.
    auto db = store::sqlite::Connection::open(path.string(), store::sqlite::OpenMode::read_write, 5000);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("ALTER TABLE pages RENAME COLUMN error_kind TO error_kind_of_old").ok());
  }
  auto id = f.run(f.service.open_crawl(path));
  ASSERT_TRUE(id) << id.error().message;
  for (int i = 0; i < 3; ++i) {
    auto status = f.run(f.service.crawl_status(*id));
    ASSERT_TRUE(status) << status.error().message;
  }
  EXPECT_EQ(logs.lines_with("the error pages of crawl " + *id + " were not counted").size(), 1u);
}

// A crawl file that ended without one page that answered is told as a start
// that reached no page whatever its number of pages, also before the reason
// is stored in it (the run's end is announced before its handling stores it).
TEST(CrawlStatus, AStartThatReachedNoPageFailsWhateverItsNumberOfPages) {
  Files f;
  const struct {
    const char* name;
    std::vector<testing::HandPage> pages;
    CrawlOutcome outcome;
  } cases[] = {
      {"one start URL that answered 500", {{"https://s.test/", 500}}, CrawlOutcome::failed},
      {"five start URLs that answered 500",
       {{"https://s.test/", 500}, {"https://s.test/1", 500}, {"https://s.test/2", 500}, {"https://s.test/3", 500},
        {"https://s.test/4", 500}},
       CrawlOutcome::failed},
      {"five pages, one of them answered",
       {{"https://s.test/", 500}, {"https://s.test/1", 500}, {"https://s.test/2", 200}, {"https://s.test/3", 500},
        {"https://s.test/4", 500}},
       CrawlOutcome::finished},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    const auto path = f.dir / ("start-" + std::to_string(n++) + ".quarnel");
    auto file = testing::make_crawl_file(path, config, c.pages);
    ASSERT_TRUE(file->write_state_meta(CrawlState::finished));
    ASSERT_TRUE(file->set_analysis_done());
    ASSERT_TRUE(file->close());
    auto id = f.run(f.service.open_crawl(path));
    ASSERT_TRUE(id) << id.error().message;
    auto status = f.run(f.service.crawl_status(*id));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->told.outcome, c.outcome);
    EXPECT_EQ(status->told.ok(), c.outcome == CrawlOutcome::finished);
    if (c.outcome == CrawlOutcome::failed) {
      EXPECT_EQ(status->told.reason.value_or(""), "the crawl reached no page: The start URL answered with status 500");
    }
  }
}

}  // namespace
}  // namespace quarnel::service
