/*
 * Runs whole log imports through the service on a small shop crawl and compares the returned
 * result with what the store then holds. LogCrawl adds a robots.txt that bars one bot from one
 * folder, so blocked and permitted hits can both occur. The cases cover replacing, cancelling, the
 * cap on unpacked bytes, refusals and the import folder for remote callers. The last case calls
 * classify_bot_hits directly with made-up tallies.
 */
#include "service/imports/log_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "service/imports/bot_hit_rows.h"
#include "service/imports/import_fixture.h"
#include "store/bot_hits.h"
#include "store/findings.h"
#include "testing/compression.h"

namespace quarnel::service {
namespace {

using testing::ShopCrawl;
namespace fs = std::filesystem;

// Floors to milliseconds as the import does, so the times can be compared for equality.
store::DateTime at(const char* rfc3339) {
  return std::chrono::floor<std::chrono::milliseconds>(*core::parse_rfc3339(rfc3339));
}

// Makes one line in the combined format with its newline, so calls can be joined with +. The agent
// decides whether the line counts as a bot's; status and time matter only to tests that pass them.
std::string combined(const std::string& path, const std::string& agent,
                     const std::string& status = "200",
                     const std::string& when = "13/Oct/2024:10:00:00 +0000") {
  return "127.0.0.1 - - [" + when + "] \"GET " + path + " HTTP/1.1\" " + status + " 10 \"-\" \"" +
         agent + "\"\n";
}

// The site facts have to be stored before an import, which reads robots.txt from them. Only GPTBot
// is barred, and only under /private/.
struct LogCrawl : ShopCrawl {
  LogCrawl() {
    core::SiteFacts facts;
    facts.origin = "https://shop.test";
    facts.robots_txt = "User-agent: GPTBot\nDisallow: /private/\n";
    EXPECT_TRUE(crawl->io->set_site_facts(facts));
  }
  // Imports as the default caller with the format detected. The cancel callback comes before
  // progress here, the other way round than in import_logs, so that tests can leave progress out.
  ServiceResult<LogImportResult> import(std::vector<fs::path> paths, LogCancel cancel = nullptr,
                                        LogProgress progress = nullptr) {
    return run(service.import_logs(id(), std::move(paths), LogFormat::automatic, std::nullopt,
                                   std::move(progress), std::move(cancel)));
  }
  // Reads the rows from the store and not from the import's result, so a test sees what was really
  // kept. Returning true asks for the next row.
  std::vector<BotHit> stored_hits() {
    std::vector<BotHit> out;
    EXPECT_TRUE(store::all_bot_hits(crawl->io->access(), [&](const BotHit& h) {
      out.push_back(h);
      return true;
    }));
    return out;
  }
};

TEST(LogImport, FixtureLogsGiveTheSummaryRowsAndReadings) {
  LogCrawl shop;
  const fs::path combined_log = shop.copy_fixture("combined.log");
  const fs::path gz = shop.dir / "w3c.log.gz";
  // The w3c fixture is packed here, so one import covers a plain and a gzip file in two different
  // log formats.
  shop.dir.write("w3c.log.gz", quarnel::testing::gzip_compress(
                                   testing::slurp(testing::import_fixture("w3c.log"))));
  std::vector<std::pair<float, std::string>> progress;
  auto result = shop.import({combined_log, gz}, nullptr, [&](float f, std::string_view name) {
    progress.emplace_back(f, std::string(name));
  });
  ASSERT_TRUE(result) << result.error().message;

  LogImportSummary summary;
  summary.imported_at = std::chrono::floor<std::chrono::milliseconds>(testing::fixed_time());
  summary.files = {combined_log.string(), gz.string()};
  summary.lines_read = 8;
  summary.lines_parsed = 7;
  summary.lines_unreadable = 1;
  summary.bot_lines = 6;  // the browser's line is no bot's
  summary.first = at("2024-10-10T13:55:36Z");
  summary.last = at("2024-10-12T08:05:00Z");
  summary.host = "shop.test";
  EXPECT_EQ(result->summary, summary);
  EXPECT_EQ(result->formats, (std::vector<std::pair<std::string, std::string>>{
                                 {combined_log.string(), "combined"}, {gz.string(), "w3c"}}));
  // Hits are rows per URL and bot, days are rows per day and bot. Six bot lines in six hit rows
  // mean that no pair repeats; five day rows mean that two requests share a day and a bot.
  EXPECT_EQ(result->hits, 6u);
  EXPECT_EQ(result->days, 5u);
  EXPECT_EQ(result->readings,
            (std::map<std::string, std::uint64_t>{{"logs.bot_error", 2},
                                                  {"logs.hit_despite_robots", 1},
                                                  {"logs.hit_not_in_crawl", 2},
                                                  {"logs.indexable_never_hit", 0}}));
  // Progress opens at 0 with the first file's name and closes at 1 with an empty name.
  EXPECT_EQ(progress.front(), (std::pair<float, std::string>{0.0f, combined_log.string()}));
  EXPECT_EQ(progress.back(), (std::pair<float, std::string>{1.0f, ""}));

  auto stored = shop.run(shop.service.log_import_summary(shop.id()));
  ASSERT_TRUE(stored);
  // The whole summary must survive storing and reading back, times included.
  EXPECT_EQ(*stored, summary);
  std::vector<std::string> blocked;
  for (const BotHit& h : shop.stored_hits()) {
    if (h.robots_blocked) blocked.push_back(h.bot_id + " " + h.url);
    if (h.bot_id == "gptbot") {
      EXPECT_EQ(h.family, store::BotFamily::ai);
    }
    if (h.bot_id == "bingbot") {
      EXPECT_EQ(h.family, store::BotFamily::search);
    }
  }
  // Just one hit is blocked, which agrees with the single logs.hit_despite_robots above.
  EXPECT_EQ(blocked, (std::vector<std::string>{"gptbot https://shop.test/private/x"}));
}

TEST(LogImport, ANewImportReplacesTheOldOneWhole) {
  LogCrawl shop;
  ASSERT_TRUE(shop.import({shop.copy_fixture("combined.log")}));
  // One request by a bot with status 200, so anything else found afterwards would be left over
  // from the first import.
  const fs::path next =
      shop.dir.write("next.log", combined("/d", "Mozilla/5.0 (compatible; YandexBot/3.0)"));
  auto result = shop.import({next});
  ASSERT_TRUE(result) << result.error().message;
  const auto hits = shop.stored_hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].url, "https://shop.test/d");
  EXPECT_EQ(hits[0].bot_id, "yandexbot");
  std::vector<BotDay> days;
  ASSERT_TRUE(store::all_bot_days(shop.crawl->io->access(), [&](const BotDay& d) {
    days.push_back(d);
    return true;
  }));
  // Hits and days are separate rows, so both are checked for remains of the old import.
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].bot_id, "yandexbot");
  EXPECT_EQ(result->readings.at("logs.bot_error"), 0u);
  // The finding is also read from the store: the recomputed count must be there and not just in
  // the result.
  auto errors = store::finding_count(shop.crawl->io->access(), "logs.bot_error");
  ASSERT_TRUE(errors);
  EXPECT_EQ(*errors, 0);
}

TEST(LogImport, ACancelledImportChangesNothing) {
  LogCrawl shop;
  ASSERT_TRUE(shop.import({shop.copy_fixture("combined.log")}));
  // The first import gives the store rows and findings that a cancelled one could damage; on an
  // empty crawl the comparison would show little.
  const auto before = shop.stored_hits();
  auto findings_before = store::finding_counts(shop.crawl->io->access());
  ASSERT_TRUE(findings_before);
  std::string text;
  for (int i = 0; i < 50; ++i) text += combined("/p" + std::to_string(i), "GPTBot/1.2");
  const fs::path big = shop.dir.write("big.log", text);
  // The reader asks before each file and line; the second question stops it.
  auto asked = std::make_shared<std::atomic<int>>(0);
  // False for the first question and true for each later one. It must stay true, because the
  // importer asks again after the reader has stopped, to report a conflict and not a read error.
  // The counter is shared and atomic since the callback may be copied and called on another
  // thread.
  auto cancelled = shop.import({big}, [asked] { return ++*asked > 1; });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(),
            ServiceError::conflict("the log import was cancelled; no data was written"));
  EXPECT_EQ(shop.stored_hits(), before);
  auto findings_after = store::finding_counts(shop.crawl->io->access());
  ASSERT_TRUE(findings_after);
  EXPECT_EQ(*findings_after, *findings_before);
}

// A packed log past the caller's cap of unpacked bytes is read in part and
// the result says so; without a cap it is whole.
TEST(LogImport, ACutPackedLogIsSaidInTheResult) {
  LogCrawl shop;
  std::string text;
  for (int i = 0; i < 40; ++i) text += combined("/p" + std::to_string(i), "GPTBot/1.2");
  // The name has no .gz ending, yet all 40 lines are read below, so packed files are not
  // recognised by name alone.
  const fs::path packed = shop.dir.write("access.log", quarnel::testing::gzip_compress(text));
  // The lines for /p0 to /p9 are equally long, so a cap of ten times the first one's size lets
  // exactly ten lines through.
  auto cut = shop.run(shop.service.import_logs(shop.id(), {packed}, LogFormat::automatic, std::nullopt, nullptr,
                                               nullptr, Caller::local_user, 10 * combined("/p0", "GPTBot/1.2").size()));
  ASSERT_TRUE(cut) << cut.error().message;
  EXPECT_EQ(cut->summary.lines_read, 10u);
  ASSERT_EQ(cut->warnings.size(), 1u);
  EXPECT_THAT(cut->warnings[0], ::testing::StartsWith(packed.string() + ": unpacked to more than "));
  auto whole = shop.import({packed});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->summary.lines_read, 40u);
  EXPECT_TRUE(whole->warnings.empty());
}

TEST(LogImport, RefusalsAndReaderErrors) {
  {
    // A crawl without start URLs. The log named here is never created, and the error is still
    // about the start URL, which shows that this check comes before any file is opened.
    ShopCrawl shop(std::vector<std::string>{});
    auto refused =
        shop.run(shop.service.import_logs(shop.id(), {shop.dir / "never-opened.log"},
                                          LogFormat::automatic, std::nullopt, nullptr, nullptr));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ServiceError::invalid_input(std::string(kLogImportNeedsStartUrl)));
  }
  LogCrawl shop;
  // An unknown crawl id is reported as NotFound, even with an empty list of paths.
  auto not_open = shop.run(
      shop.service.import_logs("nope", {}, LogFormat::automatic, std::nullopt, nullptr, nullptr));
  ASSERT_FALSE(not_open);
  EXPECT_EQ(not_open.error().kind, ServiceErrorKind::NotFound);
  const fs::path notes = shop.dir.write("notes.log", "just some notes\nnothing else\n");
  auto unreadable = shop.import({notes});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(unreadable.error().message,
              ::testing::HasSubstr("is not a server log Quarnel can read"));
  auto summary = shop.run(shop.service.log_import_summary(shop.id()));
  ASSERT_TRUE(summary);
  // A file refused by the reader leaves no summary behind, not even an empty one.
  EXPECT_FALSE(*summary);
}

TEST(LogImport, ARemoteCallersLogsAreReadThroughOneOpeningInTheImportFolder) {
  LogCrawl shop;
  const std::string googlebot = "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";
  const fs::path inside = shop.dir.write("in/access.log", combined("/a", googlebot));
  const fs::path packed = shop.dir.write("in/old.log.gz", quarnel::testing::gzip_compress(combined("/b", googlebot)));
  const fs::path secret = shop.dir.write("secret/access.log", combined("/secret", googlebot));
  // The link lies in the import folder but its target does not, so a check of the path's text
  // alone would let it pass.
  fs::create_symlink(secret, shop.dir / "in/link.log");
  ASSERT_TRUE(shop.service.modify_settings([&](Settings& s) { s.mcp.import_dir = (shop.dir / "in").string(); }));
  auto remote = [&](std::vector<fs::path> paths) {
    return shop.run(shop.service.import_logs(shop.id(), std::move(paths), LogFormat::automatic, std::nullopt,
                                             nullptr, nullptr, Caller::remote));
  };
  // Three ways out of the folder: through a link, through "..", and by naming the outside file
  // directly.
  for (const fs::path& path : {shop.dir / "in/link.log", shop.dir / "in/../secret/access.log", secret}) {
    // The permitted file comes first each time, so a refusal of the second must stop the first
    // from being imported as well; the check after the loop shows that nothing was stored.
    auto refused = remote({inside, path});
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
    EXPECT_THAT(refused.error().message, ::testing::HasSubstr("is outside the allowed import folder"));
  }
  EXPECT_FALSE(*shop.run(shop.service.log_import_summary(shop.id())));
  // The packed file is read as gzip by its name, through its descriptor.
  auto imported = remote({inside, packed});
  ASSERT_TRUE(imported) << imported.error().message;
  // The summary lists the paths as the caller gave them, not the ones the files were read through.
  EXPECT_EQ(imported->summary.files, (std::vector<std::string>{inside.string(), packed.string()}));
  EXPECT_EQ(imported->summary.bot_lines, 2u);
  // The local user reads what they name.
  ASSERT_TRUE(shop.import({secret}));
}

TEST(LogImport, WithoutRobotsTxtNothingIsBlockedAndNoBotMeansNoRows) {
  // A plain ShopCrawl and not a LogCrawl, so this test stores no robots.txt. The request is the
  // same kind that LogCrawl's rules would block.
  ShopCrawl shop;
  const fs::path log = shop.dir.write(
      "a.log", combined("/private/x", "GPTBot/1.2") + combined("/a", "Mozilla/5.0 Firefox/120.0"));
  auto result = shop.run(shop.service.import_logs(shop.id(), {log}, LogFormat::combined,
                                                  std::nullopt, nullptr, nullptr));
  ASSERT_TRUE(result) << result.error().message;
  auto page = shop.run(shop.service.bot_hit_rows(shop.id(), BotHitsQuery{}));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows.size(), 1u);
  EXPECT_FALSE(page->rows[0].robots_blocked);

  // A log without bots is no error: the import succeeds with no rows, and the four readings are
  // still returned.
  const fs::path browsers = shop.dir.write("b.log", combined("/a", "Mozilla/5.0 Firefox/120.0"));
  auto none = shop.run(shop.service.import_logs(shop.id(), {browsers}, LogFormat::combined,
                                                std::nullopt, nullptr, nullptr));
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(none->hits, 0u);
  EXPECT_EQ(none->days, 0u);
  EXPECT_EQ(none->readings.size(), 4u);
}

TEST(BotHitRows, FamilyAndRobotsVerdictPerTally) {
  // The group is named anthropic-ai with a hyphen while the bot's id is anthropic_ai, so a lookup
  // by id would miss the rule.
  const std::optional<std::string> robots =
      "User-agent: anthropic-ai\nDisallow: /a\n\nUser-agent: Googlebot\nDisallow: /g\n";
  auto tally = [](std::string url, std::string bot) {
    BotHitTally t;
    t.url = std::move(url);
    t.bot_id = std::move(bot);
    t.hits = 3;
    return t;
  };
  auto rows = classify_bot_hits(
      {tally("https://s.test/a", "anthropic_ai"), tally("https://s.test/a", "claudebot"),
       tally("https://s.test/g", "googlebot"), tally("https://s.test/g", "gptbot")},
      robots);
  ASSERT_TRUE(rows) << rows.error().message;
  std::vector<std::tuple<std::string, store::BotFamily, bool>> got;
  for (const BotHit& h : *rows) got.emplace_back(h.bot_id, h.family, h.robots_blocked);
  using F = store::BotFamily;
  // The rows keep the order of the tallies. The rule for anthropic-ai does not reach claudebot on
  // the same URL, and gptbot may fetch /g because only Googlebot is barred from it.
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, store::BotFamily, bool>>{
                     {"anthropic_ai", F::ai, true},  // its robots token, not its id
                     {"claudebot", F::ai, false},
                     {"googlebot", F::search, true},
                     {"gptbot", F::ai, false}}));
  EXPECT_EQ((*rows)[0].hits, 3u);

  // A robots.txt that exists but disallows nothing blocks nothing.
  auto no_disallow = classify_bot_hits({tally("https://s.test/a", "anthropic_ai")},
                                       std::string("User-agent: *\nAllow: /\n"));
  ASSERT_TRUE(no_disallow);
  EXPECT_FALSE((*no_disallow)[0].robots_blocked);
  auto empty = classify_bot_hits({}, robots);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Ids are compared with their case: gptbot is known and GPTBot is not. One unknown id fails the
  // whole call, and as an internal error, since ids come from the reader and not from the user.
  auto unknown = classify_bot_hits(
      {tally("https://s.test/a", "gptbot"), tally("https://s.test/a", "GPTBot")}, robots);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            ServiceError::internal("log import: the reader returned the unknown bot 'GPTBot'"));
}

}  // namespace
}  // namespace quarnel::service
