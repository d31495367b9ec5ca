/*
 * Exercises named crawl profiles against real files in a temporary data directory, checking both
 * the results and the bytes left on disk. The tests go through a Service, which layers profile
 * files saved under data/profiles over a fixed set of built-in profiles that files can neither
 * replace nor hide. Saving replaces a whole configuration, while changing hands the stored one to
 * a callback and writes back what it returns. Many expectations compare exact error text, so
 * rewording a message breaks them.
 */
#include "service/settings/profiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/service.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

TEST(ProfileNames, TheRule) {
  struct Case {
    std::string name;
    std::optional<std::string> accepted;
  };
  // The length limit counts characters, not bytes: 40 two-byte letters (80 bytes) pass and 41 are
  // refused. A dot is refused at the front but allowed inside, and a name of spaces alone has
  // nothing left once trimmed.
  const Case cases[] = {
      {"  My profile (2)  ", "My profile (2)"},
      {std::string(40 * 2 / 2, 'a'), std::string(40, 'a')},
      {[] { std::string s; for (int i = 0; i < 40; ++i) s += "\xc3\xa4"; return s; }(),
       [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xc3\xa4"; return s; }()},
      {[] { std::string s; for (int i = 0; i < 41; ++i) s += "\xc3\xa4"; return s; }(), std::nullopt},
      {".hidden", std::nullopt},
      {"a.b", "a.b"},
      {"a/b", std::nullopt},
      {"a:b", std::nullopt},
      {"   ", std::nullopt},
      {"Zahl \xd9\xa3", "Zahl \xd9\xa3"},  // an Arabic-Indic digit
  };
  for (const Case& c : cases) {
    auto checked = check_profile_name(c.name);
    if (c.accepted) {
      ASSERT_TRUE(checked) << c.name;
      EXPECT_EQ(*checked, *c.accepted);
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().message, kProfileNameRule);
    }
  }
}

TEST(BuiltinProfiles, MatchByTrimmedLowerCaseAndSetTheirKeys) {
  EXPECT_TRUE(builtin_profile("  QUICK AUDIT "));
  // The whole name has to match; a leading part of one is not enough.
  EXPECT_FALSE(builtin_profile("quick"));
  auto quick = *builtin_profile("quick audit");
  EXPECT_EQ(quick.max_urls, 500u);
  EXPECT_EQ(quick.max_depth, 3u);
  EXPECT_TRUE(quick.store_html);
  EXPECT_FALSE(quick.measure_performance);
  auto js = *builtin_profile("JavaScript-heavy site");
  EXPECT_EQ(js.render, core::RenderMode::java_script);
  EXPECT_EQ(js.timeout_secs, 60u);
  auto shop = *builtin_profile("e-commerce");
  // Vector equality also fixes the order of the parameters, not just which ones are present.
  EXPECT_EQ(shop.url_rewrite.remove_parameters,
            (std::vector<std::string>{"utm_source", "utm_medium", "utm_campaign", "utm_term",
                                      "utm_content", "gclid", "fbclid"}));
  EXPECT_TRUE(shop.crawl_canonicals && shop.crawl_hreflang && shop.crawl_sitemaps);
  auto large = *builtin_profile("Large site");
  EXPECT_EQ(large.threads, 8u);
  EXPECT_EQ(large.max_rps, 30.0);
  EXPECT_FALSE(large.crawl_images || large.crawl_css || large.crawl_js || large.store_html);
  EXPECT_TRUE(large.start_urls.empty());
}

// Gives each test its own data directory with an open service on it. Members are built in
// declaration order and destroyed in reverse, so dir has to stay above service, whose initializer
// uses it.
struct Profiles {
  TempDir dir{"quarnel-profiles"};
  Service service = open_or_die(small_options(dir / "data"));
  std::filesystem::path folder() const { return dir / "data" / "profiles"; }
};

// Flattens a listing into strings so that order and flags are compared at once: "*" marks a
// built-in profile and "!" the default one, as in "Quick audit*" or "Full!".
std::vector<std::string> names(const std::vector<ProfileInfo>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.name + (p.builtin ? "*" : "") + (p.is_default ? "!" : ""));
  return out;
}

TEST(Profiles, SaveLoadAndListAroundTheBuiltInOnes) {
  Profiles p;
  core::CrawlConfig config;
  config.start_urls = {"https://shop.test/"};
  ASSERT_TRUE(p.service.save_profile("  My profile (2)  ", config));
  EXPECT_TRUE(std::filesystem::exists(p.folder() / "My profile (2).json"));
  EXPECT_EQ(p.service.load_profile("My profile (2)")->start_urls, config.start_urls);

  // Built-in names are reserved whatever their case, and this message quotes the name trimmed but
  // in the case it was typed.
  auto refused = p.service.save_profile(" e-commerce ", config);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "'e-commerce' is a built-in profile: save it under another name");

  // Clears the profile saved above, so that the listing below holds just the files written by hand
  // and the built-in ones.
  std::filesystem::remove(p.folder() / "My profile (2).json");
  p.dir.write("data/profiles/beta.json", "{}");
  p.dir.write("data/profiles/Alpha.json", "{}");
  p.dir.write("data/profiles/gamma.txt", "{}");
  // A file carrying a built-in name, with a thread count unlike the built-in value of 8, so that
  // the load below shows which of the two was used.
  p.dir.write("data/profiles/Large site.json", R"({"threads": 1})");
  auto list = p.service.list_profiles();
  ASSERT_TRUE(list);
  // Saved profiles come first and the built-in ones follow in their own order. gamma.txt is left
  // out for its extension, and "Large site" appears once, as the built-in entry.
  EXPECT_EQ(names(*list), (std::vector<std::string>{"Alpha", "beta", "Quick audit*", "JavaScript-heavy site*",
                                                    "E-commerce*", "Large site*"}));
  EXPECT_TRUE((*list)[0].modified);
  EXPECT_EQ(p.service.load_profile("large site")->threads, 8u);  // the file never hides it
}

TEST(Profiles, LoadFailures) {
  Profiles p;
  p.dir.write("data/profiles/broken.json", "{");
  auto missing = p.service.load_profile(" nothing ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  // Unlike the refusal to save over a built-in profile, this message quotes the name exactly as
  // given, spaces included.
  EXPECT_EQ(missing.error().message, "profile ' nothing ' does not exist");
  auto broken = p.service.load_profile("broken");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(broken.error().message, ::testing::StartsWith("json: "));
  EXPECT_EQ(p.service.load_profile("a/b").error().message, kProfileNameRule);
}

TEST(Profiles, DeletingShadowsBuiltInsAndTheDefault) {
  Profiles p;
  p.dir.write("data/profiles/Large site.json", "{}");
  // The first call removes the file lying under the built-in name; the second finds no such file
  // and gets the refusal.
  ASSERT_TRUE(p.service.delete_profile("Large site"));
  auto again = p.service.delete_profile("Large site");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "'Large site' is a built-in profile and cannot be deleted");
  auto missing = p.service.delete_profile("  ghost ");
  EXPECT_EQ(missing.error().message, "profile '  ghost ' does not exist");

  ASSERT_TRUE(p.service.save_profile("Full", {}));
  ASSERT_TRUE(p.service.modify_settings([](Settings& s) { s.default_profile = "Full"; }));
  EXPECT_EQ(names(*p.service.list_profiles())[0], "Full!");
  ASSERT_TRUE(p.service.delete_profile("  Full "));  // the trimmed name is the deleted profile
  // Deleting the default profile also clears the setting that named it, so no dangling name is
  // left behind.
  EXPECT_FALSE(p.service.settings().default_profile);
  // The result is kept in a variable because a range-for over a dereferenced temporary would,
  // before C++23, iterate a list already destroyed.
  const auto after = p.service.list_profiles();
  for (const auto& entry : *after) EXPECT_FALSE(entry.is_default) << entry.name;
}

// Directory iteration has no specified order, so the names are sorted before they are compared.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A profile that does not read is the user's to mend: a change that would
// start from it is refused and the file left byte for byte; a whole new
// configuration saved under its name keeps it as shop.json.broken.
TEST(Profiles, AProfileThatDoesNotReadIsKept) {
  // Three ways to be unreadable: a value of the wrong type, a missing closing brace, and a byte
  // that is not valid UTF-8.
  const char* stored[] = {
      R"({"user_agent": "ShopBot", "max_urls": 7, "threads": "many"})",
      R"({"user_agent": "ShopBot", "max_urls": 7)",
      "{\"user_agent\": \"Shop\xff\"}",
  };
  for (const char* text : stored) {
    Profiles p;
    p.dir.write("data/profiles/shop.json", text);
    auto loaded = p.service.load_profile("shop");
    ASSERT_FALSE(loaded) << text;
    EXPECT_EQ(loaded.error().kind, ServiceErrorKind::InvalidInput);
    EXPECT_THAT(loaded.error().message, ::testing::StartsWith("json: ")) << text;
    // Shows that the refusal comes before the callback, which therefore never gets to build a
    // replacement from defaults.
    bool ran = false;
    auto changed = p.service.change_profile("shop", [&](const std::optional<core::CrawlConfig>&) {
      ran = true;
      return ServiceResult<core::CrawlConfig>(core::default_crawl_config());
    });
    ASSERT_FALSE(changed) << text;
    EXPECT_EQ(changed.error().message, loaded.error().message);
    EXPECT_FALSE(ran);
    EXPECT_EQ(slurp(p.folder() / "shop.json"), text);
    // The lock file stays beside the profile, and there is no shop.json.broken yet: a refused
    // change does not move the file aside.
    EXPECT_EQ(files_in(p.folder()), (std::vector<std::string>{"shop.json", "shop.lock"})) << text;

    core::CrawlConfig config;
    config.max_depth = 2;
    ASSERT_TRUE(p.service.save_profile("shop", config)) << text;
    EXPECT_EQ(slurp(p.folder() / "shop.json.broken"), text);
    EXPECT_EQ(p.service.load_profile("shop")->max_depth, 2u);
  }
}

// Keys a newer version wrote into a profile go back with every save of it.
TEST(Profiles, KeysOfANewerVersionStay) {
  Profiles p;
  p.dir.write("data/profiles/shop.json", R"({"max_urls": 7, "crawl_future": {"depth": [1, 2]}})");
  EXPECT_EQ(p.service.load_profile("shop")->max_urls, 7u);
  auto changed = p.service.change_profile("shop", [](const std::optional<core::CrawlConfig>& stored) {
    core::CrawlConfig next = core::clone(*stored);
    next.max_depth = 3;
    return ServiceResult<core::CrawlConfig>(std::move(next));
  });
  ASSERT_TRUE(changed) << changed.error().message;
  // Built from scratch, so it carries no crawl_future itself; the key can survive the save only by
  // being taken over from the stored file.
  core::CrawlConfig replaced;
  replaced.user_agent = "Other";
  // The first pass checks what change_profile wrote (max_depth 3), then saves the replacement; the
  // second checks that save, where max_depth is gone but the unknown key remains.
  for (int save = 0; save < 2; ++save) {
    const std::string text = slurp(p.folder() / "shop.json");
    // The match runs to the closing brace of the object, so it also requires the unknown key to be
    // written last, in the indented form.
    EXPECT_THAT(text, ::testing::HasSubstr("\n  \"crawl_future\": {\n    \"depth\": [\n      1,\n      2\n    ]\n  }\n}"))
        << text;
    auto read = core::read_crawl_config(text);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->max_depth, save == 0 ? std::optional<std::uint32_t>(3) : std::nullopt);
    ASSERT_TRUE(p.service.save_profile("shop", replaced));
  }
}

// What a crawl would refuse to start with is refused when it is stored,
// with the start's words, and the stored profile stays as it was.
TEST(Profiles, OnlyWhatACrawlStartsWithIsStored) {
  struct Case {
    std::uint64_t threads;
    std::optional<double> max_rps;
    std::string refusal;  // empty: stored
  };
  // Values on both sides of each limit: 0 and 513 threads are refused while 1 and 512 are stored,
  // and a rate of exactly 0 is refused while 1e9 is still accepted.
  const Case cases[] = {
      {0, std::nullopt, "threads must be at least 1"},
      {513, std::nullopt, "threads must be at most 512 (got 513)"},
      {4, 0.0, "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
      {4, -2.5, "max_rps must be more than 0 and at most 1000000000 (got -2.5); leave it out for no cap"},
      {512, 1e9, ""},
      {1, 0.5, ""},
  };
  for (const Case& c : cases) {
    Profiles p;
    p.dir.write("data/profiles/shop.json", R"({"max_urls": 7})");
    core::CrawlConfig config;
    config.threads = c.threads;
    config.max_rps = c.max_rps;
    auto saved = p.service.save_profile("shop", config);
    // The same configuration goes through the second way of storing, which has to apply the same
    // check to what the callback returns.
    auto changed = p.service.change_profile("shop", [&](const std::optional<core::CrawlConfig>&) {
      return ServiceResult<core::CrawlConfig>(core::clone(config));
    });
    if (c.refusal.empty()) {
      EXPECT_TRUE(saved && changed) << c.threads;
      EXPECT_EQ(p.service.load_profile("shop")->threads, c.threads);
      continue;
    }
    ASSERT_FALSE(saved || changed) << c.threads;
    EXPECT_EQ(saved.error().kind, ServiceErrorKind::InvalidInput);
    EXPECT_EQ(saved.error().message, c.refusal);
    EXPECT_EQ(changed.error().message, c.refusal);
    EXPECT_EQ(slurp(p.folder() / "shop.json"), R"({"max_urls": 7})");
    // A refused save under an unused name must not leave a new file either.
    EXPECT_FALSE(p.service.save_profile("new", config));
    EXPECT_FALSE(std::filesystem::exists(p.folder() / "new.json"));
  }
}

// Two programs changing one profile, each a read-change-write under the
// profile's lock: every change of both is in it at the end.
TEST(Profiles, TheChangesOfTwoProgramsAllStay) {
  TempDir dir{"quarnel-profiles"};
  constexpr int kChanges = 25;
  auto add = [&](const std::string& tag) {
    // Opened inside the function, so each child process has a service of its own and shares only
    // the files with the other.
    Service service = open_or_die(small_options(dir / "data"));
    for (int i = 0; i < kChanges; ++i) {
      auto changed = service.change_profile("shared", [&](const std::optional<core::CrawlConfig>& stored) {
        // Whichever child gets there first finds no stored profile and starts from the defaults;
        // each later change builds on what is stored.
        core::CrawlConfig next = stored ? core::clone(*stored) : core::default_crawl_config();
        next.exclude.push_back(tag + std::to_string(i));
        return ServiceResult<core::CrawlConfig>(std::move(next));
      });
      if (!changed) return false;
    }
    return true;
  };
  { open_or_die(small_options(dir / "data")); }  // the folders exist before either starts
  std::vector<pid_t> children;
  for (const char* tag : {"a", "b"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child at once, without running destructors copied from the parent, such as
    // that of dir, or going on with the remaining tests. The result travels back as the exit
    // status.
    if (pid == 0) ::_exit(add(tag) ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a child
    // killed by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Service service = open_or_die(small_options(dir / "data"));
  // Two children with 25 changes each give 50 entries, a0 to a24 and b0 to b24; an update
  // overwritten by the other process would leave fewer.
  EXPECT_EQ(service.load_profile("shared")->exclude.size(), 2u * kChanges);
}

TEST(Profiles, DefaultMarkIsExact) {
  Profiles p;
  // Loading would find "Quick audit" under this spelling, but the default mark compares names
  // exactly, so no entry is marked.
  ASSERT_TRUE(p.service.modify_settings([](Settings& s) { s.default_profile = "quick audit"; }));
  const auto list = p.service.list_profiles();
  for (const auto& entry : *list) EXPECT_FALSE(entry.is_default) << entry.name;
}

}  // namespace
}  // namespace quarnel::service
