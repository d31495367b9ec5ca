/*
 * Runs a real service over a temporary directory and checks which crawls are in memory and which
 * ids still count as open. Each test starts from a fixture that registers three crawls and lets
 * one go, then reaches a crawl by lookup, path, listing, close, delete or rename. Letting go also
 * runs as a background task, so tests that expect a crawl to leave memory drop their own handles
 * first and wait for that task before reading the set. Files are renamed or removed directly on
 * disk to check that an id follows the file and not its name.
 */
#include "service/crawls/dormant_crawls.h"

#include <functional>

#include <gtest/gtest.h>

#include "service/crawls/crawl_fixture.h"
#include "service/runtime/block_on.h"
#include "service/service_state.h"
#include "service/service_testing.h"
#include "store/crawl_file_testing.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using testing::make_crawl_file;
using testing::open_or_die;
using testing::small_options;

// The ids in memory only, while open_crawl_ids also gives the dormant ones; the tests compare the
// two. The handles taken here are gone on return, so they do not stop a later look from letting a
// crawl go.
std::set<std::string> resident_ids(const Service& service) {
  std::set<std::string> ids;
  for (const auto& crawl : service.open_crawls()) ids.insert(crawl->id);
  return ids;
}

// Three crawls in the crawls folder: "kept" as a local user keeps it, and
// "older" and "newer" as the MCP tools do; "older", used first, is let go.
struct ThreeCrawls {
  // Declaration order matters: the service opens its data under dir, and older_path asks the
  // service for its folder. Destruction runs in reverse, so the service is gone before its
  // directory is.
  quarnel::testing::TempDir dir{"quarnel-dormant"};
  Service service = open_or_die(small_options(dir / "data"));
  fs::path older_path = service.crawls_dir() / "older.quarnel";

  // Leaves "older" dormant before a test begins. "kept" is not counted as idle, so two idle crawls
  // remain against kIdleCrawlsLeftOpen = 1: sorted by last use, "newer" is at index 0 and stays,
  // "older" is at index 1 and goes.
  ThreeCrawls() {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    // Two pages here and one in other_crawl, so a page count also tells which file was read.
    const std::vector<testing::HandPage> pages = {{"https://s.test/"}, {"https://s.test/a"}};
    for (const char* name : {"kept", "older", "newer"}) {
      const fs::path path = service.crawls_dir() / (std::string(name) + ".quarnel");
      const auto keeping = std::string(name) == "kept" ? CrawlKeeping::until_closed : CrawlKeeping::while_used;
      // Failures throw because the fatal ASSERT macros return from the function, which a
      // constructor does not allow.
      if (!service.register_open_crawl(path, make_crawl_file(path, config, pages), keeping)) {
        throw std::runtime_error("not registered");
      }
    }
    (void)run(service.let_go_idle_crawls());
  }

  // A crawl file of another site, made outside the crawls folder, to be put
  // in the place of one of the three.
  fs::path other_crawl(const fs::path& at = {}) const {
    // The default place is beside the data directory, under the same temporary directory, so a
    // test can rename the file over a crawl without crossing file systems.
    const fs::path other = at.empty() ? dir / "other.quarnel" : at;
    fs::create_directories(other.parent_path());
    core::CrawlConfig config;
    config.start_urls = {"https://t.test/"};
    // Closed before its path is handed out, so the file a test moves is complete and no longer
    // open here.
    if (!make_crawl_file(other, config, {{"https://t.test/"}})->close()) throw std::runtime_error("not made");
    return other;
  }

  template <class T>
  T run(Awaitable<T> operation) {
    // Blocks the test's thread until the operation has finished, so its effects can be checked on
    // the next line.
    return block_on(service, std::move(operation));
  }
  // Lets go of what it may now, and waits for a task of its own doing so.
  std::set<std::string> settled_resident() {
    (void)run(service.let_go_idle_crawls());
    (void)quarnel::testing::eventually([&] { return !service.inner()->resting.load(); });
    // Read after the wait because opening a crawl again starts a rest task of its own. The result
    // of the wait is dropped: a timeout shows only as an unexpected set in the caller's check.
    return resident_ids(service);
  }
};

TEST(DormantCrawls, AnIdleCrawlKeptWhileUsedLeavesMemoryNotItsCallers) {
  ThreeCrawls f;
  EXPECT_EQ(resident_ids(f.service), (std::set<std::string>{"kept", "newer"}));
  EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer", "older"}));
  // Answered from the dormant record, without opening the file.
  EXPECT_EQ(f.service.open_crawl_file_path("older"), fs::canonical(f.older_path));
}

// Each way of naming the dormant crawl "older", and what becomes of it.
TEST(DormantCrawls, EveryWayOfNamingOneFindsIt) {
  // A fatal assertion inside check returns from that function only, so the cases after it still
  // run.
  struct Case {
    std::string name;
    std::function<void(ThreeCrawls&)> check;
  };
  const std::vector<Case> cases = {
      {"a lookup opens it again under its id; the crawl used before it goes",
       [](ThreeCrawls& f) {
         auto found = f.service.get_crawl("older");
         ASSERT_TRUE(found) << found.error().message;
         EXPECT_EQ((*found)->id, "older");
         EXPECT_EQ((*found)->path, fs::canonical(f.older_path));
         found->reset();
         // Opening "older" again gives it the latest use, so "newer" now sorts second and is the
         // one let go.
         EXPECT_EQ(f.settled_resident(), (std::set<std::string>{"kept", "older"}));
         EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer", "older"}));
       }},
      {"an operation on it answers",
       [](ThreeCrawls& f) {
         auto status = f.run(f.service.crawl_status("older"));
         ASSERT_TRUE(status) << status.error().message;
         EXPECT_EQ(status->crawl_id, "older");
         EXPECT_EQ(status->progress.crawled, 2u);
       }},
      {"a remote opening of its file gives its id and leaves it dormant",
       [](ThreeCrawls& f) {
         auto id = f.run(f.service.open_crawl(f.older_path, Caller::remote));
         ASSERT_TRUE(id) << id.error().message;
         EXPECT_EQ(*id, "older");
         // Read without settling: "older" back in memory here would mean the opening had woken it.
         EXPECT_EQ(resident_ids(f.service), (std::set<std::string>{"kept", "newer"}));
       }},
      {"a local opening of its file keeps it open for good",
       [](ThreeCrawls& f) {
         auto id = f.run(f.service.open_crawl(f.older_path));
         ASSERT_TRUE(id) << id.error().message;
         EXPECT_EQ(*id, "older");
         (void)f.service.get_crawl("newer");  // used last, and still not the one kept
         // With "older" kept, "newer" is the only idle crawl, and one may stay. If the rest task
         // let "newer" go before "older" was marked kept, the lookup above has brought it back.
         EXPECT_EQ(f.settled_resident(), (std::set<std::string>{"kept", "newer", "older"}));
       }},
      {"the listing shows it open under its id",
       [](ThreeCrawls& f) {
         auto listed = f.run(f.service.list_crawls());
         ASSERT_TRUE(listed) << listed.error().message;
         // Counted so that a listing without the row, or with one row for the file and another for
         // the dormant record, fails instead of passing the loop.
         std::size_t found = 0;
         for (const CrawlSummary& row : *listed) {
           if (row.path.filename() != "older.quarnel") continue;
           ++found;
           EXPECT_EQ(row.crawl_id, "older");
           EXPECT_EQ(row.name, "older");
           EXPECT_TRUE(row.open);
           EXPECT_EQ(row.pages, 2u);
         }
         EXPECT_EQ(found, 1u);
       }},
      {"closing it forgets it without opening it",
       [](ThreeCrawls& f) {
         // Subscribed before the close, so that its event is there to receive afterwards.
         auto events = f.service.subscribe();
         auto closed = f.run(f.service.close_crawl("older"));
         ASSERT_TRUE(closed) << closed.error().message;
         EXPECT_EQ(*closed, fs::canonical(f.older_path));
         EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer"}));
         EXPECT_TRUE(fs::exists(f.older_path));
         auto event = events.try_receive();
         ASSERT_TRUE(event.value);
         const auto* said = std::get_if<event::CrawlClosed>(&*event.value);
         ASSERT_TRUE(said);
         EXPECT_EQ(said->crawl_id, "older");
       }},
      {"deleting it by id removes its files",
       [](ThreeCrawls& f) {
         auto deleted = f.run(f.service.delete_crawl(CrawlId{"older"}, Caller::remote));
         ASSERT_TRUE(deleted) << deleted.error().message;
         EXPECT_FALSE(fs::exists(f.older_path));
         // The plug-in store lies beside the crawl file, its suffix added to the full name:
         // older.quarnel-plugins.db.
         EXPECT_FALSE(fs::exists(f.older_path.string() + "-plugins.db"));
         EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer"}));
       }},
      {"renaming it by id moves the file and opens it under its new name",
       [](ThreeCrawls& f) {
         auto renamed = f.run(f.service.rename_crawl(CrawlId{"older"}, "renamed"));
         ASSERT_TRUE(renamed) << renamed.error().message;
         EXPECT_EQ(renamed->crawl_id, "renamed");
         EXPECT_FALSE(fs::exists(f.older_path));
         EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer", "renamed"}));
       }},
      {"its file deleted by hand, it is no longer open",
       [](ThreeCrawls& f) {
         fs::remove(f.older_path);
         auto status = f.run(f.service.crawl_status("older"));
         ASSERT_FALSE(status);
         EXPECT_EQ(status.error().message, crawl_not_open_message("older"));
         // The failed lookup also erased the dormant record, so the id is gone from the list too.
         EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer"}));
       }},
      {"another crawl file renamed over its file, the id is not that file's",
       [](ThreeCrawls& f) {
         const fs::path other = f.other_crawl();
         // The name still exists, so the lstat check passes; it is the identity recorded at
         // letting go that no longer matches.
         fs::rename(other, f.older_path);
         auto status = f.run(f.service.crawl_status("older"));
         ASSERT_FALSE(status) << status->progress.crawled;
         EXPECT_EQ(status.error().message, crawl_not_open_message("older"));
         EXPECT_EQ(f.service.open_crawl_ids(), (std::vector<std::string>{"kept", "newer"}));
         auto listed = f.run(f.service.list_crawls());
         ASSERT_TRUE(listed) << listed.error().message;
         for (const CrawlSummary& row : *listed) {
           if (row.path.filename() != "older.quarnel") continue;
           EXPECT_FALSE(row.open);
           EXPECT_EQ(row.start_url, "https://t.test/");
         }
       }},
      {"another crawl file renamed over its file as it opens again: the id is not that file's",
       [](ThreeCrawls& f) {
         const fs::path other = f.other_crawl();
         // Between the look at the name and the opening by it.
         bool renamed = false;
         store::set_before_open_hook([&](const fs::path& path) {
           // Renames once only: the source is gone afterwards, and a second fs::rename would throw
           // on a later opening of the same name.
           if (renamed || path.filename() != "older.quarnel") return;
           renamed = true;
           fs::rename(other, f.older_path);
         });
         auto status = f.run(f.service.crawl_status("older"));
         // Cleared before any assertion can return, since the hook refers to locals of this
         // function, and before the file is opened again below.
         store::set_before_open_hook({});
         // Without this the case could pass with the hook never called, and the moment between
         // look and opening untested.
         ASSERT_TRUE(renamed);
         ASSERT_FALSE(status) << status->progress.crawled;
         EXPECT_EQ(status.error().message, crawl_not_open_message("older"));
         auto opened = f.run(f.service.open_crawl(f.older_path, Caller::remote));
         ASSERT_TRUE(opened) << opened.error().message;
         EXPECT_EQ(f.run(f.service.crawl_config(*opened))->start_urls, std::vector<std::string>{"https://t.test/"});
       }},
      {"another crawl file renamed over its file, the name opens as that file",
       [](ThreeCrawls& f) {
         const fs::path other = f.other_crawl();
         // No lookup by id follows, so the dormant record is still registered when the name is
         // listed and opened; open_crawl_id_at has to pass it over by identity.
         fs::rename(other, f.older_path);
         auto listed = f.run(f.service.list_crawls());
         ASSERT_TRUE(listed) << listed.error().message;
         for (const CrawlSummary& row : *listed) {
           if (row.path.filename() == "older.quarnel") {
             EXPECT_NE(row.crawl_id, std::optional<std::string>("older"));
           }
         }
         auto opened = f.run(f.service.open_crawl(f.older_path, Caller::remote));
         ASSERT_TRUE(opened) << opened.error().message;
         EXPECT_EQ(f.run(f.service.crawl_config(*opened))->start_urls, std::vector<std::string>{"https://t.test/"});
       }},
      {"its id stays taken for another file of its name",
       [](ThreeCrawls& f) {
         const fs::path other = f.other_crawl(f.dir / "elsewhere" / "older.quarnel");
         auto id = f.run(f.service.open_crawl(other));
         ASSERT_TRUE(id) << id.error().message;
         // The dormant record still holds "older", so a file of that name in another folder gets a
         // numbered id.
         EXPECT_EQ(*id, "older-2");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, because the checks delete, rename and close what it set up.
    ThreeCrawls f;
    c.check(f);
  }
}

// A crawl let go while idle comes back with the error of its last run.
TEST(DormantCrawls, ACrawlOpenedAgainKeepsTheErrorOfItsLastRun) {
  ThreeCrawls f;
  auto newer = f.service.get_crawl("newer");
  ASSERT_TRUE(newer);
  (*newer)->set_error("the last run failed: the site went away");
  // Needed for the letting go below: with this handle the count would be 3, not the 2 of the
  // registry and the task, and "newer" would stay in memory.
  newer->reset();
  (void)f.service.get_crawl("older");  // used last: "newer" is let go
  ASSERT_EQ(f.settled_resident(), (std::set<std::string>{"kept", "older"}));
  auto status = f.run(f.service.crawl_status("newer"));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->error, std::optional<std::string>("the last run failed: the site went away"));
}

// A crawl whose file was moved away, deleted or replaced under it is not let
// go like an idle one: asked for by id, it tells what became of its file.
TEST(DormantCrawls, ACrawlWhoseFileLeftItsNameStaysToSayWhy) {
  for (const char* fate : {"moved", "deleted", "replaced"}) {
    SCOPED_TRACE(fate);
    ThreeCrawls f;
    const fs::path newer = f.service.crawls_dir() / "newer.quarnel";
    // Made a string so that == compares the text and not the pointers.
    const std::string fate_text = fate;
    if (fate_text == "moved") {
      fs::rename(newer, f.dir / "away.quarnel");
    } else if (fate_text == "deleted") {
      fs::remove(newer);
    } else {
      fs::rename(f.other_crawl(), newer);
    }
    (void)f.service.get_crawl("older");  // used last: an idle "newer" would go
    // "newer" no longer holds its path and is left out of the idle list. That leaves "older"
    // alone, within the limit of one, so nothing is let go.
    EXPECT_EQ(f.settled_resident(), (std::set<std::string>{"kept", "newer", "older"}));
    auto renamed = f.run(f.service.rename_crawl(CrawlId{"newer"}, "elsewhere"));
    ASSERT_FALSE(renamed);
    // Only the start and end of the message are matched, as the three fates share this check.
    EXPECT_NE(renamed.error().message.find("crawl file " + fs::canonical(f.service.crawls_dir()).string()),
              std::string::npos)
        << renamed.error().message;
    EXPECT_NE(renamed.error().message.find(": nothing renamed"), std::string::npos) << renamed.error().message;
  }
}

}  // namespace
}  // namespace quarnel::service
