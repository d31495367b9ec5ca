#include "service/settings/profiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/service.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::small_options;

TEST(ProfileNames, TheRule) {
  struct Case {
    std::string name;
    std::optional<std::string> accepted;
  };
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

struct Profiles {
  TempDir dir{"quarnel-profiles"};
  Service service = open_or_die(small_options(dir / "data"));
  std::filesystem::path folder() const { return dir / "data" / "profiles"; }
};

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

  auto refused = p.service.save_profile(" e-commerce ", config);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "'e-commerce' is a built-in profile: save it under another name");

  std::filesystem::remove(p.folder() / "My profile (2).json");
  p.dir.write("data/profiles/beta.json", "{}");
  p.dir.write("data/profiles/Alpha.json", "{}");
  p.dir.write("data/profiles/gamma.txt", "{}");
  p.dir.write("data/profiles/Large site.json", R"({"threads": 1})");
  auto list = p.service.list_profiles();
  ASSERT_TRUE(list);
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
  EXPECT_FALSE(p.service.settings().default_profile);
  const auto after = p.service.list_profiles();
  for (const auto& entry : *after) EXPECT_FALSE(entry.is_default) << entry.name;
}

TEST(Profiles, DefaultMarkIsExact) {
  Profiles p;
  ASSERT_TRUE(p.service.modify_settings([](Settings& s) { s.default_profile = "quick audit"; }));
  const auto list = p.service.list_profiles();
  for (const auto& entry : *list) EXPECT_FALSE(entry.is_default) << entry.name;
}

}  // namespace
}  // namespace quarnel::service
