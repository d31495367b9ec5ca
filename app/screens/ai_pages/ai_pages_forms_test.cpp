// The export form and the scenario editor's form as values.
#include <gtest/gtest.h>

#include "app/screens/ai_pages/export_form.h"
#include "app/screens/ai_pages/scenario_form.h"

namespace quarnel::app::ai_pages {
namespace {

using Strings = std::vector<std::string>;

// Commas, semicolons and line feeds separate countries, and blank pieces vanish, so a trailing
// line feed adds no empty entry. A blank is no separator: "it de" stays one entry in its own case.
TEST(ExportForm, ReadsCountriesAndTheLlmsLimit) {
  EXPECT_EQ(split_target_countries("IT, DE"), (Strings{"IT", "DE"}));
  EXPECT_EQ(split_target_countries("IT;DE"), (Strings{"IT", "DE"}));
  EXPECT_EQ(split_target_countries("IT\nDE\n"), (Strings{"IT", "DE"}));
  EXPECT_EQ(split_target_countries(" ,, ; "), Strings{});
  EXPECT_EQ(split_target_countries("it de"), Strings{"it de"}) << "nothing else is changed";
  // Empty is the default; anything else that is no whole number from 0 is
  // refused, never exported as 50.
  const struct {
    const char* text;
    std::optional<std::uint64_t> limit;
  } limits[] = {{"12", 12},           {" +7 ", 7},         {"0", 0},           {"", 50},
                {"-3", std::nullopt}, {"abc", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
                {"200.5", std::nullopt}, {"1e3", std::nullopt}, {"18446744073709551616", std::nullopt}};
  // Blanks around the number and a leading plus are accepted, so " +7 " reads as 7. The long
  // number is 2^64, one more than a 64-bit unsigned value holds, and must be refused rather than
  // wrap to 0.
  for (const auto& c : limits) EXPECT_EQ(read_llms_limit(c.text), c.limit) << c.text;
  ExportFormValues form;
  form.llms_limit = "200.5";
  // The reason quotes the text as typed, so the user can see which entry was refused.
  EXPECT_EQ(export_form_refusal(form), "Entries per llms.txt section: \"200.5\" is not a whole number");
  form.llms_limit = " 200 ";
  EXPECT_EQ(export_form_refusal(form), std::nullopt);
  EXPECT_EQ(to_options(form).llms_section_limit, 200u);
}

// A fresh form stands for Markdown plus llms.txt, which need no seller data. Once the feeds are
// chosen, the same options count as incomplete until the required texts are there.
TEST(ExportForm, PresetsChooseTheFileKindsAndTheOpenAiFeedNeedsItsSeller) {
  ExportFormValues form;
  core::CardsExportOptions options = to_options(form);
  EXPECT_TRUE(options.markdown && options.llms);
  EXPECT_FALSE(options.openai_feed || options.merchant_feed || options.jsonld);
  EXPECT_FALSE(openai_feed_incomplete(options)) << "Markdown and llms.txt need no seller";
  form.preset = CardsExportPreset::feeds;
  form.seller_name = "  Northwind  ";
  form.store_country = "IT";
  // Blanks alone count as no country: seller and store country are both set here, yet the OpenAI
  // feed still counts as incomplete until "IT, DE" is entered.
  form.target_countries = "  ";
  options = to_options(form);
  EXPECT_FALSE(options.markdown);
  EXPECT_TRUE(options.openai_feed && options.merchant_feed && options.jsonld);
  EXPECT_EQ(options.seller_name, "Northwind");
  EXPECT_TRUE(openai_feed_incomplete(options));
  form.target_countries = "IT, DE";
  EXPECT_FALSE(openai_feed_incomplete(to_options(form)));
  form.preset = CardsExportPreset::everything;
  options = to_options(form);
  EXPECT_TRUE(options.markdown && options.openai_feed);
  EXPECT_EQ(export_folder(form, "/tmp/default"), "/tmp/default");
  form.folder = "  /srv/ai  ";
  EXPECT_EQ(export_folder(form, "/tmp/default"), "/srv/ai");
}

// Filling from remembered options replaces the seller, country and limit texts, while the preset,
// the unverified choice and the folder keep what the form already held.
TEST(ExportForm, RememberedOptionsFillTheTextsOnly) {
  ExportFormValues form;
  form.preset = CardsExportPreset::feeds;
  form.include_unverified = true;
  form.folder = "/x";
  core::CardsExportOptions options;
  options.seller_name = "Northwind";
  options.target_countries = {"IT", "DE"};
  options.store_country = "IT";
  options.llms_section_limit = 20;
  fill_from_options(form, options);
  EXPECT_EQ(form.target_countries, "IT, DE");
  EXPECT_EQ(form.llms_limit, "20");
  EXPECT_EQ(form.preset, CardsExportPreset::feeds);
  EXPECT_TRUE(form.include_unverified);
  EXPECT_EQ(form.folder, "/x");
  EXPECT_EQ(to_options(form).target_countries, options.target_countries) << "read back as the same two";
}

// A comma can be part of a URL, so it does not split the list as it does for countries. The
// carriage return of a CRLF line end is trimmed away, blank pieces are dropped and duplicates are
// kept.
TEST(ScenarioForm, UrlListsSplitAtSemicolonsAndLineFeedsOnly) {
  EXPECT_EQ(parse_url_list("https://a; https://b"), (Strings{"https://a", "https://b"}));
  EXPECT_EQ(parse_url_list("https://a;"), Strings{"https://a"});
  EXPECT_EQ(parse_url_list(" ;\n ; \n"), Strings{});
  EXPECT_EQ(parse_url_list("https://a\r\nhttps://b"), (Strings{"https://a", "https://b"}));
  EXPECT_EQ(parse_url_list("https://a, https://b"), Strings{"https://a, https://b"});
  EXPECT_EQ(parse_url_list("x;x"), (Strings{"x", "x"}));
}

// Stored lists are joined with "; ", a form that parse_url_list splits back into the same entries.
// The id passes through the form too, so an edited scenario keeps its identity.
TEST(ScenarioForm, FillsFromAScenarioAndReadsBackTheSame) {
  store::Scenario stored;
  stored.id = "s-1";
  stored.name = "Trail";
  stored.need = "Wet paths";
  stored.expected = {"https://a", "https://b"};
  stored.scope = "/products/";
  stored.draft = true;
  const ScenarioFormValues form = fill_scenario_form(&stored);
  EXPECT_EQ(form.expected, "https://a; https://b");
  EXPECT_TRUE(form.draft);
  const store::Scenario input = to_input(form);
  EXPECT_EQ(input.expected, stored.expected);
  EXPECT_EQ(input.scope, stored.scope);
  EXPECT_EQ(input.id, "s-1");

  ScenarioFormValues edited = fill_scenario_form(nullptr);
  EXPECT_EQ(edited.id, "");
  EXPECT_FALSE(edited.draft);
  edited.name = " Trail ";
  // A need made of blanks is as good as none, so the name alone leaves the scenario incomplete. A
  // blank scope becomes no scope at all instead of an empty string.
  edited.need = "  ";
  edited.scope = "   ";
  EXPECT_TRUE(incomplete(to_input(edited)));
  EXPECT_EQ(to_input(edited).scope, std::nullopt);
  edited.need = "Wet";
  edited.scope = " /shoes/ ";
  EXPECT_FALSE(incomplete(to_input(edited)));
  EXPECT_EQ(to_input(edited).name, "Trail");
  EXPECT_EQ(to_input(edited).scope, "/shoes/");
}

}  // namespace
}  // namespace quarnel::app::ai_pages
