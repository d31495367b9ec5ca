/*
 * Calls the tools for crawl files, profiles, issues and accepted findings on a ToolSite and checks
 * both the answers and what is left on disk. A crawl comes either from finished_crawl or from
 * hand_crawl, which builds one from given URLs and findings, and the id it returns is passed to
 * the later tool calls. Where a tool must not touch a file, the test reads the file before and
 * after and compares the bytes. Some steps go straight to the service, for example closing a crawl
 * or loading a profile, to set up a state or to see a value the tools do not show.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "core/config/redact.h"
#include "mcp/server/tools/tool_fixture.h"
#include "service/plugins/plugin_host.h"
#include "store/crawl_file.h"
#include "store/run_lock.h"
#include "store/side_files.h"
#include "testing/file_watch.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

TEST(CrawlCatalogueTools, ListOpenAndDelete) {
  ToolSite f;
  const std::string first = f.finished_crawl();
  const std::string second = f.finished_crawl();
  auto listed = f.call("list_crawls");
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_EQ(listed["total"].as_unsigned(), 2u);
  const auto& entry = listed["crawls"].as_array().at(0).as_object();
  // Collected in order, so this fixes the whole shape of an entry for an open crawl. The closed
  // one below lacks the crawl_id.
  std::vector<std::string> keys;
  for (const auto& m : entry.members()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"crawl_id", "name", "open", "state", "analysis", "pages", "errors",
                                            "start_url", "created", "path", "size_bytes"}));
  // A limit of 0 is raised to 1 here, as in list_issues.
  EXPECT_EQ(f.call("list_crawls", {{"limit", 0}})["returned"].as_unsigned(), 1u);

  // A closed file has no id; opened again it has one and its findings' counts.
  auto path = f.run(f.service.close_crawl(first));
  ASSERT_TRUE(path);
  const auto after_close = f.call("list_crawls");
  // The entry is found by its path, as a closed crawl has no id to look for. The second crawl is
  // still open and keeps its own.
  for (const auto& e : after_close["crawls"].as_array()) {
    if (e.as_object().find("path")->as_string() == path->string()) {
      EXPECT_FALSE(e.as_object().contains("crawl_id"));
    }
  }
  auto opened = f.call("open_crawl", {{"path", path->string()}});
  ASSERT_FALSE(opened.error) << opened.text;
  EXPECT_EQ(opened["state"].as_string(), "finished");
  // The counts stand at the end of the answer, after the members that describe the crawl.
  EXPECT_EQ(opened.answer.as_object().members().back().key, "issue_counts");
  // Opening a path that is already open gives the id it has, not a second one for the same file.
  EXPECT_EQ(f.call("open_crawl", {{"path", path->string()}})["crawl_id"], opened["crawl_id"]);
  // The blank before the name is kept and shown in the message: a path is taken as given, while
  // ids are trimmed.
  EXPECT_TRUE(f.call("open_crawl", {{"path", " nowhere.quarnel"}}).text.starts_with("not found:  nowhere.quarnel does not exist."));

  // The confirmation is asked for before anything is looked up, so even an unknown id gets this
  // answer. Once confirmed, the next check is that there is an id or a path.
  EXPECT_EQ(f.call("delete_crawl", {{"crawl_id", "nope"}}).text,
            "deleting a crawl cannot be undone: call again with confirm=true if you are sure");
  EXPECT_EQ(f.call("delete_crawl", {{"confirm", true}}).text, "give `crawl_id` or `path`");
  // By path only files of the crawls folder or of open crawls.
  const std::string outside = f.hand_crawl(f.dir / "elsewhere" / "kept.quarnel", {"https://s.test/"});
  // Closed first, so that the file is neither in the crawls folder nor open, the two conditions
  // under which a path may be deleted.
  ASSERT_TRUE(f.run(f.service.close_crawl(outside)));
  auto refused = f.call("delete_crawl", {{"confirm", true}, {"path", (f.dir / "elsewhere" / "kept.quarnel").string()}});
  EXPECT_TRUE(refused.text.starts_with("invalid input: ")) << refused.text;
  EXPECT_TRUE(fs::exists(f.dir / "elsewhere" / "kept.quarnel"));

  // When both are given the id decides and the path is not used: "/ignored" names no crawl and yet
  // the call succeeds.
  auto deleted = f.call("delete_crawl", {{"confirm", true}, {"crawl_id", " " + second}, {"path", "/ignored"}});
  EXPECT_EQ(deleted.text, R"({"deleted":true})");
  EXPECT_TRUE(f.call("crawl_status", {{"crawl_id", second}}).text.starts_with("not found:"));
  // This crawl was opened again above, so deletion by path also works on one that is open.
  auto by_path = f.call("delete_crawl", {{"confirm", true}, {"path", path->string()}});
  EXPECT_EQ(by_path.text, R"({"deleted":true})");
  // Both finished crawls are gone. The one in `elsewhere` still exists but is closed and outside
  // the folder, so it is not counted.
  EXPECT_EQ(f.call("list_crawls")["total"].as_unsigned(), 0u);
}

// A log beside a crawl that is not its own (here another crawl's, left by
// its killed run with its run lock file) is set aside as the crawl is
// opened, and the answer of the tool whose work found it says so, once. A
// link in the crawls folder to a crawl outside it is not listed: list_crawls
// lists what open_crawl opens.
TEST(CrawlCatalogueTools, WhatIsSetAsideIsToldInTheAnswerAndAListingListsWhatOpens) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  // The crawl has to be closed before files are planted beside it, so that they are met when it is
  // opened next.
  auto path = f.run(f.service.close_crawl(id));
  ASSERT_TRUE(path);
  const fs::path other = f.dir / "other.quarnel";
  {
    auto file = store::CrawlFile::create(other, core::default_crawl_config());
    ASSERT_TRUE(file) << file.error().to_string();
    // State and elapsed time are written so that the other crawl has something in its log and
    // looks like one stopped in mid-run.
    ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::running));
    ASSERT_TRUE((*file)->set_elapsed_secs(9));
    {
      // Held just for this inner block: taking the lock makes the lock file, which is copied
      // below.
      auto lock = store::RunLock::acquire(other, (*file)->uid());
      ASSERT_TRUE(lock);
    }
    // An empty log would make the rest of the test pass for the wrong reason. It is measured and
    // copied while the file is open, since SQLite normally removes the log when the last
    // connection closes.
    ASSERT_GT(fs::file_size(store::side_file(other, "-wal")), 0u);
    fs::copy_file(store::side_file(other, "-wal"), store::side_file(*path, "-wal"), fs::copy_options::overwrite_existing);
    fs::copy_file(store::run_lock_path(other), store::run_lock_path(*path), fs::copy_options::overwrite_existing);
    // The other crawl's plug-in store too, in place of this crawl's.
    fs::remove(store::side_file(*path, "-plugins.db"));
    // The owner joins this crawl's path with the other crawl's uid, so the store has the right
    // name but belongs to a crawl that is not this one.
    auto plugins = service::PluginData::open(store::side_file(*path, "-plugins.db"),
                                             service::PluginStoreOwner{*path, (*file)->uid()});
    ASSERT_TRUE(plugins) << plugins.error().to_string();
    // Must stay after the copies, which need the log of the open file.
    ASSERT_TRUE((*file)->close());
  }
  // Another session of the same program, which asks after this one.
  McpServer second_session{f.service};
  auto opened = f.call("open_crawl", {{"path", path->string()}});
  ASSERT_FALSE(opened.error) << opened.text;
  const json::Value* warnings = opened.answer.as_object().find("warnings");
  // The pointer is tested before it is used, as the member is left out of answers without
  // warnings.
  ASSERT_TRUE(warnings && warnings->is_array()) << opened.text;
  // The message names the new path, and the next line checks that the file is really there, so the
  // answer and the disk must agree. The plug-in store is checked in the same way.
  EXPECT_NE(opened.text.find("is kept as " + path->string() + "-wal.foreign"), std::string::npos) << opened.text;
  EXPECT_TRUE(fs::exists(path->string() + "-wal.foreign"));
  EXPECT_NE(opened.text.find("is kept as " + path->string() + "-plugins.db.foreign"), std::string::npos) << opened.text;
  EXPECT_TRUE(fs::exists(path->string() + "-plugins.db.foreign"));
  EXPECT_EQ(f.call("list_crawls").answer.as_object().find("warnings"), nullptr) << "told once";
  // The second session hears of it through list_crawls, which has nothing to do with the opening:
  // the warning goes with the next answer of each session, whatever the tool.
  auto other_session = testing::call_tool(f.service, second_session, "list_crawls", {});
  EXPECT_NE(other_session.text.find("is kept as " + path->string() + "-wal.foreign"), std::string::npos)
      << "told to every session: " << other_session.text;

  const std::string outside = f.hand_crawl(f.dir / "elsewhere" / "kept.quarnel", {"https://s.test/"});
  ASSERT_TRUE(f.run(f.service.close_crawl(outside)));
  // The crawl behind the link is valid and closed, so the link is what keeps it out of the list
  // and makes open_crawl refuse it.
  fs::create_symlink(f.dir / "elsewhere" / "kept.quarnel", f.service.crawls_dir() / "link.quarnel");
  auto listed = f.call("list_crawls");
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_EQ(listed.text.find("link.quarnel"), std::string::npos) << listed.text;
  EXPECT_TRUE(f.call("open_crawl", {{"path", (f.service.crawls_dir() / "link.quarnel").string()}}).error);
}

// A crawl's name in the crawls folder swapped over and over with a link to
// another crawl outside the data directory, while open_crawl and
// accept_finding are called on it: every answer is the crawl's own, and the
// crawl outside is never opened, read or written, nor anything made beside it.
TEST(CrawlCatalogueTools, AnOpeningRacingALinkSwappedInReachesOnlyTheCrawlsOwnFile) {
  ToolSite f;
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  // The number of pages tells the two crawls apart: 3 inside, 7 outside. Both contain page 1 with
  // the same finding, so accept_finding would find its target in either and cannot pass or fail by
  // the content.
  const auto make = [&](const fs::path& path, int pages) {
    std::vector<service::testing::HandPage> hand;
    for (int i = 0; i < pages; ++i) hand.push_back({"https://s.test/" + std::to_string(i)});
    EXPECT_TRUE(service::testing::make_crawl_file(path, config, hand, {{"page_titles.missing", "https://s.test/1", std::nullopt}})
                    ->close());
  };
  const fs::path name = f.service.crawls_dir() / "site.quarnel";
  const fs::path outside = f.dir / "outside" / "other.quarnel";
  make(name, 3);
  make(outside, 7);
  const fs::path spare = f.service.crawls_dir() / "spare";
  // The link lies in the same folder as the crawl, so the two names can be exchanged in one step.
  fs::create_symlink(outside, spare);
  // Read before the watch below begins, as this read would itself be seen as the outside crawl
  // being reached.
  const std::string before = service::testing::slurp(outside);
  const auto beside_outside = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside.parent_path())) names.push_back(entry.path().filename());
    // A directory is listed in no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  // The crawl outside and the lock file its making left.
  const std::vector<std::string> beside_before = beside_outside();
  EXPECT_EQ(beside_before, (std::vector<std::string>{"other.quarnel", "other.quarnel-lock"}));
  // Starts after the outside crawl has been made and read, and must be working, or an empty list
  // of events at the end would prove nothing.
  quarnel::testing::FileWatch watch(outside);
  ASSERT_TRUE(watch.watching());

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // The exchange below is atomic: the crawl's name exists at each moment, as the file or as the
    // link. With a removal and a new link, calls could fail just because nothing was there.
    while (!stop.load()) {
      ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
      // About one swap per call: some calls meet the link, some the file,
      // some a swap on their way.
      std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
  });
  int answered = 0;
  int accepted = 0;
  for (int i = 0; i < 300; ++i) {
    // Odd rounds give the full path, even ones the bare file name, which is looked up in the
    // crawls folder, so both ways to the file are raced.
    auto opened = f.call("open_crawl", {{"path", i % 2 ? name.string() : std::string("site.quarnel")}});
    // A call that meets the link may be refused, and that is a right outcome; what counts is that
    // an answer, when given, is about the right crawl.
    if (opened.error) continue;
    ++answered;
    // Three pages means the crawl's own file; 7 would mean the link was followed.
    EXPECT_EQ(opened["crawled"].as_unsigned(), 3u) << opened.text;
    auto accept = f.call("accept_finding", {{"crawl_id", opened["crawl_id"]}, {"issue_id", "page_titles.missing"}});
    accepted += !accept.error;
    // Half the calls find the crawl open; the others open its file.
    if (i % 4 < 2) (void)f.run(f.service.close_crawl(opened["crawl_id"].as_string()));
  }
  // The thread uses locals of this test by reference and so must be joined before they go. The
  // swapping must also be over before the next line looks at which of the two the name is.
  stop = true;
  swapper.join();
  if (fs::is_symlink(name)) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);

  // Had every call been refused, the checks on the outside crawl would hold without a race having
  // been run, so at least one opening and one acceptance must have succeeded.
  EXPECT_GT(answered, 0);
  EXPECT_GT(accepted, 0);
  // Asked before the file is read again on the next line, since that read would add an event.
  EXPECT_EQ(watch.seen(), std::vector<std::string>{}) << "the crawl outside was reached, or a file made beside it";
  EXPECT_EQ(service::testing::slurp(outside), before);
  EXPECT_EQ(beside_outside(), beside_before);
}

TEST(ConfigTools, ProfilesMergeAndSecretsStayMasked) {
  ToolSite f;
  auto none = f.call("get_config");
  ASSERT_FALSE(none.error) << none.text;
  // With nothing saved there is no default, given as null, yet the list of profiles is not empty.
  EXPECT_TRUE(none["default_profile"].is_null());
  EXPECT_FALSE(none["profiles"].as_array().empty());

  auto saved = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"max_urls", 500}}}});
  EXPECT_EQ(saved.text, R"({"saved":"Mine","changed_fields":["max_urls"]})");
  // The second call names another field; the merge is checked below by reading both back.
  auto more = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"threads", 3}}}});
  ASSERT_FALSE(more.error) << more.text;
  // When a profile is named the crawl id is not used, so one that is open nowhere does no harm.
  auto shown = f.call("get_config", {{"profile", "Mine"}, {"crawl_id", "ignored"}});
  ASSERT_FALSE(shown.error) << shown.text;
  const auto& config = shown["config"].as_object();
  EXPECT_EQ(config.find("max_urls")->as_unsigned(), 500u);  // kept from the first call
  EXPECT_EQ(config.find("threads")->as_unsigned(), 3u);
  EXPECT_FALSE(config.contains("max_depth"));  // null members are left out
  // With `replace` the profile starts anew from the given config. changed_fields names the fields
  // given in the call, not those whose value differs: max_urls is dropped here and the list is
  // still empty.
  auto replaced = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{}}, {"replace", true}});
  EXPECT_EQ(replaced.text, R"({"saved":"Mine","changed_fields":[]})");
  EXPECT_FALSE(f.call("get_config", {{"profile", "Mine"}})["config"].as_object().contains("max_urls"));

  // The page size limit has one bound on every path: 0 (no limit) and a
  // value past the bound are kept as given, and no crawl reads a page past
  // it (core/config/page_read_limit.h), as a profile saved elsewhere is.
  for (const std::uint64_t given : {std::uint64_t{0}, std::uint64_t{52428801}, std::uint64_t{4096}}) {
    auto saved = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"max_page_bytes", given}}}});
    EXPECT_FALSE(saved.error) << saved.text;
    EXPECT_EQ(f.call("get_config", {{"profile", "Mine"}})["config"].as_object().find("max_page_bytes")->as_unsigned(),
              given);
  }
  // Field names mind case, so `Threads` is unknown although `threads` was accepted above, and the
  // answer lists the valid ones.
  auto unknown = f.call("set_config", {{"profile", "Mine"}, {"config", json::Object{{"Threads", 3}}}});
  EXPECT_TRUE(unknown.text.starts_with("unknown CrawlConfig field(s): Threads. Valid fields: ")) << unknown.text;

  // A stored secret is shown masked, and the mask sent back keeps it.
  core::CrawlConfig secret;
  secret.headers = {{"Authorization", "Bearer abc"}};
  // The JSON form is taken from the config writer itself, so the test does not have to know how
  // headers are laid out.
  const json::Value headers = *core::crawl_config_to_object(secret).find("headers");
  ASSERT_FALSE(f.call("set_config", {{"profile", "Keys"}, {"config", json::Object{{"headers", headers}}}}).error);
  auto masked = f.call("get_config", {{"profile", "Keys"}});
  const json::Value shown_headers = *masked["config"].as_object().find("headers");
  // Two checks are needed: the secret must be absent, and the mask must be there in its place,
  // which an answer with the headers left out would not satisfy.
  EXPECT_EQ(json::serialize(shown_headers).find("Bearer abc"), std::string::npos);
  EXPECT_NE(json::serialize(shown_headers).find(std::string(core::kSecretMask)), std::string::npos);
  ASSERT_FALSE(f.call("set_config", {{"profile", "Keys"}, {"config", json::Object{{"headers", shown_headers}}}}).error);
  // Loaded from the service because get_config would show the mask again. Equality means that the
  // mask was taken as "keep what is stored" and not saved as the value.
  EXPECT_EQ(f.service.load_profile("Keys")->headers, secret.headers);

  EXPECT_TRUE(f.call("list_plugins")["plugins"].is_array());
  auto browser = f.call("chromium_status");
  ASSERT_FALSE(browser.error) << browser.text;
  // Whether a browser is installed depends on the machine, so just the type is checked.
  EXPECT_TRUE(browser["installed"].is_bool());
}

// One key of a nested record changes that key: the profile's other
// thresholds and its other rewriting rules stay as they were stored.
TEST(ConfigTools, SetConfigWithOneNestedKeyKeepsTheRestOfTheRecord) {
  ToolSite f;
  core::CrawlConfig stored = core::default_crawl_config();
  stored.start_urls = {"https://s.test/"};
  // Differs from what the calls send: one threshold and one rewriting rule that no call names, so
  // losing either shows that the whole record was overwritten.
  stored.thresholds.desc_max_chars = 170;
  stored.url_rewrite.remove_parameters = {"utm_source"};
  ASSERT_TRUE(f.service.save_profile("shop", stored));
  // Just title_max_chars is sent. changed_fields gives the outer record, `thresholds`, and not the
  // key inside it.
  auto saved = f.call("set_config", {{"profile", "shop"}, {"config", json::Object{{"thresholds", json::Object{{"title_max_chars", 70}}}}}});
  EXPECT_EQ(saved.text, R"({"saved":"shop","changed_fields":["thresholds"]})");
  ASSERT_FALSE(f.call("set_config", {{"profile", "shop"}, {"config", json::Object{{"url_rewrite", json::Object{{"lowercase", true}}}}}}).error);
  const auto kept = f.service.load_profile("shop");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->thresholds.title_max_chars, 70u);
  EXPECT_EQ(kept->thresholds.desc_max_chars, 170u);
  EXPECT_TRUE(kept->url_rewrite.lowercase);
  EXPECT_EQ(kept->url_rewrite.remove_parameters, std::vector<std::string>{"utm_source"});
}

// Opened as binary so that the comparison is of the bytes on disk. A file that cannot be opened
// gives an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A profile that does not read is refused for a merge and left byte for
// byte; one that reads keeps the keys a newer version wrote into it.
TEST(ConfigTools, SetConfigMergesOnlyIntoAProfileThatReads) {
  ToolSite f;
  const fs::path file = f.dir / "data" / "profiles" / "shop.json";
  // Two good fields and one of the wrong type: `threads` is text where a number belongs. The
  // profile as a whole then does not read, and the good fields are not rescued by themselves.
  const std::string bad = R"({"user_agent": "ShopBot", "max_urls": 7, "threads": "many"})";
  f.dir.write("data/profiles/shop.json", bad);
  auto shown = f.call("get_config", {{"profile", "shop"}});
  ASSERT_TRUE(shown.error);
  EXPECT_TRUE(shown.text.starts_with("invalid input: json: ")) << shown.text;
  auto merged = f.call("set_config", {{"profile", "shop"}, {"config", json::Object{{"max_depth", 3}}}});
  ASSERT_TRUE(merged.error) << merged.text;
  // The merge fails with the very words get_config gave, so a client sees one cause for both.
  EXPECT_EQ(merged.text, shown.text);
  EXPECT_EQ(file_text(file), bad);
  // The damaged profile is not moved aside either: it stays under its own name.
  EXPECT_FALSE(fs::exists(f.dir / "data" / "profiles" / "shop.json.broken"));

  // The unknown key `crawl_future` stands for a field this program does not have; all other values
  // are valid, so this profile reads.
  f.dir.write("data/profiles/shop.json", R"({"user_agent": "ShopBot", "max_urls": 7, "crawl_future": true})");
  merged = f.call("set_config", {{"profile", "shop"}, {"config", json::Object{{"max_depth", 3}}}});
  ASSERT_FALSE(merged.error) << merged.text;
  const auto kept = core::read_crawl_config(file_text(file));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->user_agent, "ShopBot");
  EXPECT_EQ(kept->max_urls, 7u);
  EXPECT_EQ(kept->max_depth, 3u);
  // The unknown key is written after the known ones, indented like them, as the last member of the
  // object.
  EXPECT_TRUE(file_text(file).ends_with(",\n  \"crawl_future\": true\n}")) << file_text(file);
}

// Limits a crawl start refuses are refused when set_config stores them, with
// start_crawl's words, merged or replacing, and nothing is written.
TEST(ConfigTools, SetConfigStoresOnlyWhatACrawlStartsWith) {
  ToolSite f;
  // "shop" exists before the refused calls and "fresh" does not, so they would show a changed file
  // and a newly made one.
  ASSERT_FALSE(f.call("set_config", {{"profile", "shop"}, {"config", json::Object{{"max_urls", 7}}}}).error);
  const fs::path file = f.dir / "data" / "profiles" / "shop.json";
  const std::string before = file_text(file);
  struct Case {
    json::Object config;
    std::string refusal;
  };
  // When two limits are broken the answer names `threads` alone, so the checks run in a fixed
  // order and stop at the first.
  const Case cases[] = {
      {json::Object{{"threads", 0}}, "threads must be at least 1"},
      {json::Object{{"threads", 1000}}, "threads must be at most 512 (got 1000)"},
      {json::Object{{"max_rps", 0}},
       "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
      {json::Object{{"threads", 0}, {"max_rps", 0}}, "threads must be at least 1"},
  };
  // Four configs, merged and replacing, on two names: sixteen calls, each to be refused with the
  // same text for its config.
  for (const Case& c : cases) {
    for (bool replace : {false, true}) {
      for (const char* name : {"shop", "fresh"}) {
        auto refused = f.call("set_config", {{"profile", name}, {"config", c.config}, {"replace", replace}});
        EXPECT_TRUE(refused.error) << name;
        EXPECT_EQ(refused.text, c.refusal) << name << " replace " << replace;
      }
    }
  }
  EXPECT_EQ(file_text(file), before);
  EXPECT_FALSE(fs::exists(f.dir / "data" / "profiles" / "fresh.json"));
  // start_crawl says the same.
  auto started = f.call("start_crawl", {{"url", "https://s.test/"}, {"overrides", json::Object{{"threads", 1000}}}});
  EXPECT_EQ(started.text, "threads must be at most 512 (got 1000)");
}

TEST(IssueTools, FiltersIssuesAndPagesOfFindingRows) {
  ToolSite f;
  // One character longer than the 500 shown for a detail, the shortest text that is cut.
  const std::string detail(501, 'd');
  // Page a has the finding twice with different details, so there are three rows for two URLs. The
  // h1 finding has no detail at all.
  const std::string id =
      f.hand_crawl(f.dir / "found.quarnel", {"https://s.test/", "https://s.test/a", "https://s.test/b"},
                   {{"page_titles.missing", "https://s.test/a", "first"},
                    {"page_titles.missing", "https://s.test/a", "second"},
                    {"page_titles.missing", "https://s.test/b", detail},
                    {"h1.missing", "https://s.test/", std::nullopt}});

  auto catalogue = f.call("list_filters");
  ASSERT_FALSE(catalogue.error) << catalogue.text;
  std::size_t filters = 0, issues = 0;
  for (const auto& tab : catalogue["tabs"].as_array()) {
    EXPECT_EQ(tab.as_object().members().front().key, "filters");
    for (const auto& filter : tab.as_object().find("filters")->as_array()) {
      ++filters;
      // The flag is added as 0 or 1, which counts the filters that are also issues.
      issues += filter.as_object().find("issue")->as_bool();
    }
  }
  // The size of the catalogue is fixed here: a tab, filter or issue added to it or removed needs
  // these numbers changed.
  EXPECT_EQ(catalogue["tabs"].as_array().size(), 30u);
  EXPECT_EQ(filters, 277u);
  EXPECT_EQ(issues, 208u);
  // The tab's name is trimmed, and naming one narrows the answer to that tab.
  EXPECT_EQ(f.call("list_filters", {{"tab", " page_titles "}})["tabs"].as_array().size(), 1u);
  EXPECT_TRUE(f.call("list_filters", {{"tab", "plugins"}}).text.starts_with("invalid tab 'plugins'. Valid values: internal, external"));
  auto live = f.call("list_filters", {{"crawl_id", id}, {"tab", "page_titles"}});
  ASSERT_FALSE(live.error) << live.text;
  // With a crawl id each filter carries a count, and those with no URLs are left out by default.
  for (const auto& filter : live["tabs"].as_array().at(0).as_object().find("filters")->as_array()) {
    EXPECT_GT(filter.as_object().find("count")->as_unsigned(), 0u);
  }

  auto listed = f.call("list_issues", {{"crawl_id", " " + id}, {"limit", 0}});
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_EQ(listed["returned"].as_unsigned(), 1u);
  EXPECT_EQ(listed["issues"].as_array().at(0).as_object().find("id")->as_string(), "page_titles.missing");

  // Two URLs, three rows: pages count rows while `total` counts URLs.
  auto first = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", " page_titles.missing "}, {"limit", 2}});
  ASSERT_FALSE(first.error) << first.text;
  EXPECT_EQ(first["total"].as_unsigned(), 2u);
  EXPECT_EQ(first["returned"].as_unsigned(), 2u);
  EXPECT_EQ(first["next_offset"].as_unsigned(), 2u);
  EXPECT_FALSE(first["description"].as_string().empty());
  auto second = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "page_titles.missing"}, {"offset", 2}});
  EXPECT_EQ(second["returned"].as_unsigned(), 1u);
  // At the end this tool leaves next_offset out, whereas list_issues gives it as null.
  EXPECT_FALSE(second.has("next_offset"));
  // Rows by URL, then detail.
  EXPECT_EQ(first["urls"].as_array()[1].as_object().find("detail")->as_string(), "second");
  // Cut to 500 characters, with an ellipsis added after them to show the cut.
  EXPECT_EQ(second["urls"].as_array()[0].as_object().find("detail")->as_string(), std::string(500, 'd') + "\u2026");
  auto bare = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "h1.missing"}});
  // Without a detail the member is left out of the row instead of being null.
  EXPECT_EQ(json::serialize(bare["urls"]), R"([{"url":"https://s.test/"}])");
  // An unknown id is answered with an empty result, not an error, and has no description or fix.
  auto unknown = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "no.such"}});
  EXPECT_EQ(unknown.text, R"({"crawl_id":")" + id + R"(","issue_id":"no.such","total":0,"offset":0,"returned":0,"urls":[]})");
}

TEST(IssueTools, IssuesComeByKindImpactAndCountAndFilterWithoutChangingTheCounts) {
  ToolSite f;
  const std::vector<std::string> urls = {"https://s.test/", "https://s.test/a", "https://s.test/b"};
  std::vector<store::Finding> findings;
  // Gives the finding to the first `count` URLs, so count must not exceed the three in `urls`.
  auto add = [&](const std::string& id, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) findings.push_back({id, urls[i], std::nullopt});
  };
  add("url.uppercase", 3);             // notice, low
  add("h1.missing", 1);                // error, medium
  add("page_titles.missing", 1);       // error, high
  add("page_titles.duplicate", 2);     // error, medium, more URLs than h1.missing
  add("meta_description.missing", 2);  // improvement, medium
  add("security.missing_hsts", 1);     // notice, medium
  const std::string id = f.hand_crawl(f.dir / "kinds.quarnel", urls, findings);
  auto ids = [](const testing::ToolResult& r) {
    std::vector<std::string> out;
    for (const auto& issue : r["issues"].as_array()) out.push_back(issue.as_object().find("id")->as_string());
    return out;
  };

  auto all = f.call("list_issues", {{"crawl_id", id}});
  ASSERT_FALSE(all.error) << all.text;
  // Kinds come as error, notice, improvement; within a kind the higher impact comes first, and at
  // equal impact the larger count. So duplicate titles with 2 URLs precede h1.missing with 1, but
  // url.uppercase with 3 URLs comes after security.missing_hsts, whose impact is higher.
  EXPECT_EQ(ids(all), (std::vector<std::string>{"page_titles.missing", "page_titles.duplicate", "h1.missing",
                                                "security.missing_hsts", "url.uppercase",
                                                "meta_description.missing"}));
  // These count issues, not URLs: three different errors, though they touch four rows.
  const std::string counts = R"({"errors":3,"notices":2,"improvements":1})";
  EXPECT_EQ(json::serialize(all["counts"]), counts);
  EXPECT_EQ(json::serialize(all["matching_by_impact"]), R"({"high":1,"medium":4,"low":1})");
  const auto& first = all["issues"].as_array()[0].as_object();
  // The fix text is left out unless include_fix asks for it, as further down.
  EXPECT_FALSE(first.contains("fix"));
  EXPECT_FALSE(first.contains("plugin"));

  struct Case {
    json::Object arguments;
    std::vector<std::string> ids;
    std::string by_impact;
  };
  // min_impact keeps the given level and those above it, so "medium" drops just the low one of
  // six. Filters are combined: of three errors one is also high. The tab is trimmed. The order
  // within a result stays that of the full list.
  const std::vector<Case> cases = {
      {{{"min_impact", "medium"}},
       {"page_titles.missing", "page_titles.duplicate", "h1.missing", "security.missing_hsts",
        "meta_description.missing"},
       R"({"high":1,"medium":4,"low":0})"},
      {{{"kind", "notice"}}, {"security.missing_hsts", "url.uppercase"}, R"({"high":0,"medium":1,"low":1})"},
      {{{"tab", " page_titles "}}, {"page_titles.missing", "page_titles.duplicate"}, R"({"high":1,"medium":1,"low":0})"},
      {{{"kind", "error"}, {"min_impact", "high"}}, {"page_titles.missing"}, R"({"high":1,"medium":0,"low":0})"},
  };
  for (const Case& c : cases) {
    json::Object arguments = c.arguments;
    arguments.insert_or_assign("crawl_id", id);
    auto listed = f.call("list_issues", arguments);
    ASSERT_FALSE(listed.error) << listed.text;
    EXPECT_EQ(ids(listed), c.ids) << json::serialize(json::Value(c.arguments));
    // `matching` and the counts by impact follow the filters, while `counts` stays as it was for
    // the whole crawl.
    EXPECT_EQ(listed["matching"].as_unsigned(), c.ids.size());
    EXPECT_EQ(json::serialize(listed["matching_by_impact"]), c.by_impact);
    EXPECT_EQ(json::serialize(listed["counts"]), counts);  // before any filtering
  }

  // Offset 4 with limit 2 takes exactly the last two of six, so next is null and not 6.
  auto last = f.call("list_issues", {{"crawl_id", id}, {"offset", 4}, {"limit", 2}, {"include_fix", true}});
  EXPECT_EQ(last["returned"].as_unsigned(), 2u);
  EXPECT_TRUE(last["next_offset"].is_null());
  EXPECT_EQ(last["issues"].as_array()[0].as_object().members().back().key, "fix");
  auto page = f.call("list_issues", {{"crawl_id", id}, {"limit", 2}});
  EXPECT_EQ(page["next_offset"].as_unsigned(), 2u);
  // An offset equal to the number of issues gives an empty page, not an error.
  auto beyond = f.call("list_issues", {{"crawl_id", id}, {"offset", 6}});
  EXPECT_EQ(beyond["returned"].as_unsigned(), 0u);
  EXPECT_TRUE(beyond["next_offset"].is_null());

  // Live filter counts leave out the empty filters unless asked, never a tab.
  auto live = f.call("list_filters", {{"crawl_id", id}});
  ASSERT_FALSE(live.error) << live.text;
  auto everything = f.call("list_filters", {{"crawl_id", " " + id}, {"include_empty", true}});
  EXPECT_EQ(everything["crawl_id"].as_string(), id);
  // No tab may be dropped from the short answer: the loop pairs the tabs of the two answers by
  // index and needs lists of equal length.
  ASSERT_EQ(live["tabs"].as_array().size(), everything["tabs"].as_array().size());
  std::size_t kept = 0, listed = 0, zero = 0;
  for (std::size_t i = 0; i < live["tabs"].as_array().size(); ++i) {
    for (const auto& filter : live["tabs"].as_array()[i].as_object().find("filters")->as_array()) {
      ++kept;
      EXPECT_GT(filter.as_object().find("count")->as_unsigned(), 0u);
    }
    for (const auto& filter : everything["tabs"].as_array()[i].as_object().find("filters")->as_array()) {
      ++listed;
      zero += filter.as_object().find("count")->as_unsigned() == 0;
    }
  }
  EXPECT_GT(zero, 0u);
  // The filters shown by default plus the empty ones must make up the full list, so none is lost
  // and none with a count is hidden.
  EXPECT_EQ(kept + zero, listed);

  // A catalogue filter that is no finding: its texts, no URLs, an empty fix.
  auto plain = f.call("get_issue_urls", {{"crawl_id", id}, {"issue_id", "internal.html"}});
  ASSERT_FALSE(plain.error) << plain.text;
  EXPECT_EQ(plain["total"].as_unsigned(), 0u);
  EXPECT_FALSE(plain["description"].as_string().empty());
  // Present as an empty string, unlike the unknown id in the test before, whose answer has no such
  // member.
  EXPECT_EQ(plain["fix"].as_string(), "");
  EXPECT_TRUE(plain["urls"].as_array().empty());
}

// Shares are of the internal HTML pages, and `total_urls` says so, though
// the crawl also holds style sheets and images.
TEST(IssueTools, TotalUrlsIsTheBaseOfTheShares) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  auto listed = f.call("list_issues", {{"crawl_id", id}});
  ASSERT_FALSE(listed.error) << listed.text;
  auto live = f.call("list_filters", {{"crawl_id", id}, {"tab", "internal"}});
  std::uint64_t html = 0;
  for (const auto& filter : live["tabs"].as_array().at(0).as_object().find("filters")->as_array()) {
    // The base is taken from another tool, list_filters, so the two are checked against each other
    // and not against a fixed number.
    if (filter.as_object().find("id")->as_string() == "internal.html") html = filter.as_object().find("count")->as_unsigned();
  }
  EXPECT_EQ(listed["total_urls"].as_unsigned(), html);
  // Shows that the crawl holds more than HTML pages; if the two were equal, a base of all URLs
  // would pass as well.
  EXPECT_LT(html, f.call("crawl_status", {{"crawl_id", id}})["crawled"].as_unsigned());
  for (const auto& issue : listed["issues"].as_array()) {
    const auto& entry = issue.as_object();
    // The tolerance of 0.05 fits a share rounded to one decimal. 100.0 makes the division one of
    // floating-point numbers.
    EXPECT_NEAR(entry.find("percent")->to_float(), 100.0 * entry.find("urls")->as_unsigned() / html, 0.05)
        << entry.find("id")->as_string();
  }
}

TEST(AcceptedTools, AcceptListAndTakeBack) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "acc.quarnel", {"https://s.test/", "https://s.test/a"},
                                      {{"page_titles.missing", "https://s.test/a", std::nullopt}});
  // The crawl id is wrong too, and the finding id is what is reported, so it is checked first.
  // internal.html is in the catalogue as a filter but is no finding, so it cannot be accepted.
  EXPECT_TRUE(f.call("accept_finding", {{"crawl_id", "not-open"}, {"issue_id", "internal.html"}})
                  .text.starts_with("invalid input: 'internal.html' is not a finding id"));
  // Without a URL the acceptance is for the finding in the whole crawl, which the answer and the
  // list show as a null url.
  auto accepted = f.call("accept_finding", {{"crawl_id", " " + id + " "}, {"issue_id", "page_titles.missing"}});
  EXPECT_EQ(accepted.text, R"({"crawl_id":")" + id + R"(","accepted":"page_titles.missing","url":null})");
  auto listed = f.call("list_accepted", {{"crawl_id", id}});
  ASSERT_EQ(listed["accepted"].as_array().size(), 1u);
  EXPECT_TRUE(listed["accepted"].as_array()[0].as_object().find("url")->is_null());
  EXPECT_EQ(f.call("unaccept_finding", {{"crawl_id", id}, {"issue_id", "page_titles.missing"}})["restored"].as_bool(), true);
  // Taking back what is no longer accepted is no error: the answer says restored false.
  auto again = f.call("unaccept_finding", {{"crawl_id", id}, {"issue_id", "page_titles.missing"}});
  EXPECT_EQ(again.text, R"({"crawl_id":")" + id + R"(","restored":false,"issue_id":"page_titles.missing","url":null})");

  // Notes: 500 characters after trimming pass, 501 do not.
  const std::string note(500, 'n');
  struct Case {
    std::string note;
    std::string text;  // empty: accepted
  };
  // The length is measured after trimming: 500 letters with three blanks around them are 503
  // characters as given and pass, while 501 letters do not.
  const std::vector<Case> notes = {
      {note, ""},
      {"  " + note + " ", ""},
      {note + "n", "invalid input: the note is longer than 500 characters: shorten it."},
  };
  // The cases run in order on one URL: the second accepts it again, and the third is refused and
  // must leave that acceptance as it is.
  for (const Case& c : notes) {
    auto result = f.call("accept_finding", {{"crawl_id", id},
                                            {"issue_id", "page_titles.missing"},
                                            {"url", "https://s.test/a"},
                                            {"note", c.note}});
    if (c.text.empty()) {
      EXPECT_FALSE(result.error) << result.text;
    } else {
      EXPECT_EQ(result.text, c.text);
    }
  }
  // Accepted twice for one URL: one acceptance, with the later note.
  auto shown = f.call("list_accepted", {{"crawl_id", id}});
  ASSERT_EQ(shown["accepted"].as_array().size(), 1u);
  const auto& row = shown["accepted"].as_array()[0].as_object();
  // The padded note from the second call is stored without its blanks, so it equals the plain one.
  EXPECT_EQ(row.find("note")->as_string(), note);
  EXPECT_EQ(row.find("url")->as_string(), "https://s.test/a");
  EXPECT_EQ(row.find("urls")->as_unsigned(), 1u);

  auto unseen = f.call("accept_finding",
                       {{"crawl_id", id}, {"issue_id", "page_titles.missing"}, {"url", "https://s.test/never"}});
  EXPECT_EQ(unseen.text, "storage error: storage: https://s.test/never is not in this crawl.");
  // The refused URL has left no row behind: the list still holds the one acceptance.
  EXPECT_EQ(f.call("list_accepted", {{"crawl_id", id}})["accepted"].as_array().size(), 1u);
}

}  // namespace
}  // namespace quarnel::mcp
