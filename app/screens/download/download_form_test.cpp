// The download form without a window: the option catalogue, loading a
// MirrorOptions into the form and reading it back, the checks before a
// start with their texts, the presets, the form analysis and the summary.
#include "app/screens/download/download_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/download/download_glance.h"
#include "app/screens/download/download_presets.h"
#include "app/screens/download/job_texts.h"
#include "app/screens/split_strings.h"
#include "core/json/value.h"

namespace quarnel::app::screens {
namespace {

using Kind = DownloadFormError::Kind;

// The current locale is shared by the whole process, so it is set before each test and put back
// after it. A test may therefore switch language freely, even when an assertion ends it early.
class DownloadFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
  void TearDown() override { set_current_locale("en"); }
  // The default form with a start address and a folder, the texts given set.
  static DownloadForm form_with(std::initializer_list<std::pair<DownloadInput, std::string>> texts) {
    // Starts from the loaded defaults and not from an empty form, so each number field holds a
    // readable text and an error can only come from the texts a test passes in.
    DownloadForm form = load_options(mirror::MirrorOptions::defaults());
    form.text(DownloadInput::urls) = "https://example.com/";
    form.text(DownloadInput::directory_prefix) = "/tmp/out";
    // Applied last, so a test can also replace the address or the folder set above.
    for (const auto& [input, text] : texts) form.text(input) = text;
    return form;
  }
};

// The serialized defaults supply the list of fields, so an option added to MirrorOptions without a
// catalogue entry, or the reverse, fails here.
TEST_F(DownloadFormTest, TheCatalogueHasOneEntryPerFieldOfTheOptions) {
  const auto json = mirror::serialize_mirror_options(mirror::MirrorOptions::defaults());
  ASSERT_TRUE(json);
  std::vector<std::string> names;
  for (const auto& member : json.value().as_object()) names.push_back(member.key);
  std::vector<std::string> ids;
  std::size_t grouped = 0;
  for (const DownloadOption& option : download_options()) {
    ids.emplace_back(option.id);
    // The comparison adds 1 or 0, which counts the options that belong to a group.
    grouped += option.group != kNoGroup;
    // A key without a translation comes back as the key itself, so a result that differs from the
    // key shows that the text exists. The last lines of this test check that behaviour with a
    // locale that has no texts.
    EXPECT_NE(option.label(), "download.opt." + std::string(option.id) + ".label") << option.id;
    EXPECT_NE(option.hint(), "download.opt." + std::string(option.id) + ".hint") << option.id;
    EXPECT_NE(option.tip(), "download.opt." + std::string(option.id) + ".tip") << option.id;
  }
  // Sets ignore order but also hide duplicates; the count on the vector below catches an id that
  // is listed twice.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), std::set<std::string>(names.begin(), names.end()));
  EXPECT_EQ(ids.size(), 60u);
  // Two of the 60 options stand outside the groups.
  EXPECT_EQ(grouped, 58u);
  EXPECT_EQ(find_download_option("limit_rate")->element_id(), "LIMIT_RATE");
  set_current_locale("xx-keys");
  EXPECT_EQ(find_download_option("limit_rate")->label(), "download.opt.limit_rate.label");
}

// The values are chosen to reach the special cases of load_options: the level that becomes a
// switch, a size that fits a larger unit, one that fits none exactly, a zero size, and blanks
// around a password.
TEST_F(DownloadFormTest, LoadingShowsEachFieldAndReadingGivesItBack) {
  mirror::MirrorOptions options = mirror::MirrorOptions::defaults();
  options.urls = {"https://a.example/", "http://b.example/x"};
  options.directory_prefix = "/srv/copies";
  options.level = 0;
  options.accept = {"jpg", "png"};
  // Exactly 2 times 1048576, so it shows as "2" in the second unit of the rates.
  options.limit_rate = 2097152;
  // 1536 leaves a remainder of 512 in the smallest unit and does not fit the larger ones either,
  // so it falls back to 1.5 of the smallest.
  options.quota = 1536;
  options.max_file_size = 0;
  options.wait = 0.5;
  options.timeout = 30;
  options.headers = {"Accept-Language: it-IT", "X-A: 1"};
  options.http_password = " p w ";
  options.referer = "https://ref.example/";
  options.concurrency = 4;
  const DownloadForm form = load_options(options);
  EXPECT_EQ(form.text(DownloadInput::urls), "https://a.example/\nhttp://b.example/x");
  EXPECT_EQ(form.text(DownloadInput::level), "");
  EXPECT_TRUE(form.no_depth_limit);
  EXPECT_EQ(form.text(DownloadInput::accept), "jpg, png");
  EXPECT_EQ(form.text(DownloadInput::limit_rate), "2");
  EXPECT_EQ(form.limit_rate_unit, 1u);  // MB/s
  EXPECT_EQ(form.text(DownloadInput::quota), "1.5");
  EXPECT_EQ(form.quota_unit, 0u);  // KB
  EXPECT_EQ(form.text(DownloadInput::max_file_size), "");
  EXPECT_EQ(form.max_file_size_unit, 1u);  // MB
  EXPECT_EQ(form.text(DownloadInput::wait), "0.5");
  EXPECT_EQ(form.text(DownloadInput::timeout), "30");
  const ReadDownloadForm read = read_form(form);
  EXPECT_TRUE(read.errors.empty());
  // Compares the whole value, so a field that has no text and gets lost on the way through the
  // form fails here too.
  EXPECT_EQ(read.options, options);
}

// Each text exercises one rule of read_form: trimming, comments and blank lines, a plus sign,
// empty list items, the raised concurrency, and the default for a blank user agent.
TEST_F(DownloadFormTest, ReadingTheTypedTextsFollowsTheFieldRules) {
  DownloadForm form = form_with({
      {DownloadInput::urls, "example.org\n# a comment\n\n\n  ftp://files.example/  \n"},
      {DownloadInput::level, " +3 "},
      {DownloadInput::limit_rate, "1.5"},
      {DownloadInput::concurrency, "0"},
      {DownloadInput::wait, " 0.25 "},
      {DownloadInput::http_password, "  secret  "},
      {DownloadInput::http_user, "  ann  "},
      {DownloadInput::follow_tags, "a,img;;script"},
      {DownloadInput::user_agent, "  "},
  });
  // Only the unit changes, not the text: "1.5" now stands for 1.5 × 1048576 = 1572864 bytes per
  // second.
  form.limit_rate_unit = 1;
  const ReadDownloadForm read = read_form(form);
  EXPECT_TRUE(read.errors.empty());
  // The ftp address survives because read_form does not judge addresses; validated_options is
  // where it is refused.
  EXPECT_EQ(read.options.urls, (std::vector<std::string>{"https://example.org", "ftp://files.example/"}));
  EXPECT_EQ(read.options.level, 3u);
  EXPECT_EQ(read.options.limit_rate, 1572864u);
  EXPECT_EQ(read.options.concurrency, 1u);
  EXPECT_EQ(read.options.wait, 0.25);
  // The password keeps its blanks, while the user name below loses them.
  EXPECT_EQ(read.options.http_password, "  secret  ");
  EXPECT_EQ(read.options.http_user, "ann");
  EXPECT_EQ(read.options.follow_tags, (std::vector<std::string>{"a", "img", "script"}));
  EXPECT_EQ(read.options.user_agent, mirror::MirrorOptions::defaults().user_agent);

  form.text(DownloadInput::level) = "";
  EXPECT_EQ(read_form(form).options.level, std::nullopt);
  // With the switch on, the level text is skipped, so "nonsense" leaves no error behind.
  form.no_depth_limit = true;
  form.text(DownloadInput::level) = "nonsense";
  const ReadDownloadForm unlimited = read_form(form);
  EXPECT_EQ(unlimited.options.level, 0u);
  EXPECT_TRUE(unlimited.errors.empty());
}

TEST_F(DownloadFormTest, NumberErrorsComeInFieldOrderAndFieldsFallBack) {
  // The texts are given in a different order from the expected errors, which shows that the order
  // comes from read_form and not from the input.
  const ReadDownloadForm read = read_form(form_with({
      {DownloadInput::max_redirects, "many"},
      {DownloadInput::level, "0"},
      {DownloadInput::quota, "-1"},
      {DownloadInput::wait, "soon"},
      {DownloadInput::waitretry, "-2"},
      {DownloadInput::cut_dirs, "-1"},
      {DownloadInput::timeout, "1e2"},
  }));
  // A negative number is reported in three ways, depending on the field: BadSize for quota,
  // OutOfRange for waitretry, and NotAWholeNumber for cut_dirs, which has no bound to name. The
  // timeout is missing from the list because "1e2" reads as 100.
  const std::vector<DownloadFormError> expected = {{Kind::BadLevel, "level"},
                                                   {Kind::BadSize, "quota"},
                                                   {Kind::NotAWholeNumber, "cut_dirs"},
                                                   {Kind::NotANumber, "wait"},
                                                   {Kind::OutOfRange, "waitretry"},
                                                   {Kind::NotAWholeNumber, "max_redirects"}};
  EXPECT_EQ(read.errors, expected);
  EXPECT_EQ(read.options.level, std::nullopt);
  // An unreadable size falls back to 0, the other fields to their defaults.
  EXPECT_EQ(read.options.quota, 0u);
  EXPECT_EQ(read.options.wait, 0.0);
  EXPECT_EQ(read.options.max_redirects, 20u);
  EXPECT_EQ(read.options.timeout, 100.0);
}

// Every number field of the form, as people type numbers in English,
// Japanese, German and French: the language's decimal mark and digit groups,
// the other languages' marks, letters, a negative.
TEST_F(DownloadFormTest, EveryNumberFieldReadsTheLanguagesMarksAndGroups) {
  // A level accepts the same texts as a whole number in the cases below but has its own error
  // kind, hence the separate value.
  enum class Way { decimal, size, whole, level };
  struct Field {
    DownloadInput input;
    Way way;
    std::uint64_t unit;  // the form's default unit of a size
    // Gives every field as a double, so one comparison serves integers, sizes and times alike.
    double (*value)(const mirror::MirrorOptions&);
    std::optional<double> bound = std::nullopt;  // the most a whole field takes, when it has a bound of its own
  };
  using O = mirror::MirrorOptions;
  // The size units must match the units a fresh form starts with, MB for the two sizes and KB/s
  // for the rate. An absent level is given as -1, which no case expects as a value, so it cannot
  // be mistaken for a level that was read.
  const Field fields[] = {
      {DownloadInput::level, Way::level, 0, [](const O& o) { return o.level ? *o.level * 1.0 : -1.0; }},
      {DownloadInput::max_file_size, Way::size, 1048576, [](const O& o) { return o.max_file_size * 1.0; }},
      {DownloadInput::limit_rate, Way::size, 1024, [](const O& o) { return o.limit_rate * 1.0; }},
      {DownloadInput::quota, Way::size, 1048576, [](const O& o) { return o.quota * 1.0; }},
      {DownloadInput::cut_dirs, Way::whole, 0, [](const O& o) { return o.cut_dirs * 1.0; }},
      {DownloadInput::max_name_length, Way::whole, 0, [](const O& o) { return o.max_name_length * 1.0; }},
      {DownloadInput::wait, Way::decimal, 0, [](const O& o) { return o.wait; }},
      {DownloadInput::waitretry, Way::decimal, 0, [](const O& o) { return o.waitretry; }},
      {DownloadInput::concurrency, Way::whole, 0, [](const O& o) { return o.concurrency * 1.0; }, 64.0},
      {DownloadInput::tries, Way::whole, 0, [](const O& o) { return o.tries * 1.0; }},
      {DownloadInput::timeout, Way::decimal, 0, [](const O& o) { return o.timeout; }},
      {DownloadInput::max_redirects, Way::whole, 0, [](const O& o) { return o.max_redirects * 1.0; }},
  };
  // What each way gives: a value, or none for an error of the field.
  struct Case {
    const char* locale;
    const char* text;
    // Three results for one text, because the fields differ in what they accept: "1.5" in English
    // is a time and a size but no whole number.
    std::optional<double> decimal, size, whole;
    bool out_of_range = false;  // a decimal's error is then OutOfRange
  };
  const Case cases[] = {
      {"de", "1,5", 1.5, 1.5, std::nullopt},
      {"de", " 3 ", 3.0, 3.0, 3.0},
      {"en", "1.5", 1.5, 1.5, std::nullopt},
      {"ja", "1.5", 1.5, 1.5, std::nullopt},
      {"fr", "1,5", 1.5, 1.5, std::nullopt},
      // One rule per language in every field, sizes included: its digit
      // groups are groups ("1,000" MB is a thousand of them in English, never
      // one), and the other language's decimal mark is no number.
      {"en", "1,000", 1000.0, 1000.0, 1000.0},
      {"ja", "1,000", 1000.0, 1000.0, 1000.0},
      {"de", "10.000", 10000.0, 10000.0, 10000.0},
      {"de", "1.000,5", 1000.5, 1000.5, std::nullopt},
      {"fr", "1\u00A0000", 1000.0, 1000.0, 1000.0},
      {"fr", "1 000,5", 1000.5, 1000.5, std::nullopt},
      {"en", "1,5", std::nullopt, std::nullopt, std::nullopt},
      {"ja", "1,5", std::nullopt, std::nullopt, std::nullopt},
      {"de", "1.5", std::nullopt, std::nullopt, std::nullopt},
      {"fr", "10.000", std::nullopt, std::nullopt, std::nullopt},
      {"en", "1,00", std::nullopt, std::nullopt, std::nullopt},
      {"de", "abc", std::nullopt, std::nullopt, std::nullopt},
      {"en", "abc", std::nullopt, std::nullopt, std::nullopt},
      // Finite and within the field's range, or the field's error: a time
      // no number can write would make the stored jobs unreadable.
      {"de", "-2", std::nullopt, std::nullopt, std::nullopt, true},
      {"en", "inf", std::nullopt, std::nullopt, std::nullopt},
      {"en", "Infinity", std::nullopt, std::nullopt, std::nullopt},
      {"en", "-inf", std::nullopt, std::nullopt, std::nullopt},
      {"en", "nan", std::nullopt, std::nullopt, std::nullopt},
      {"en", "40000000", std::nullopt, 4e7, 4e7, true},  // past a day of seconds
      {"en", "86401", std::nullopt, 86401, 86401, true},   // past a day by a second
      {"en", "86400", 86400, 86400, 86400},
      {"en", "64", 64, 64, 64},
      {"en", "65", 65, 65, 65},
  };
  // Read once while the locale is still English; it supplies the value each field must fall back
  // to after an error.
  const mirror::MirrorOptions untouched = read_form(form_with({})).options;
  for (const Field& field : fields) {
    const std::string option(download_input_option(field.input));
    const double fallback = field.value(untouched);
    for (const Case& c : cases) {
      SCOPED_TRACE(option + " in " + c.locale + ": \"" + c.text + "\"");
      // Set before the form is built, so that loading the defaults and reading them back happen in
      // the same language.
      set_current_locale(c.locale);
      const ReadDownloadForm read = read_form(form_with({{field.input, c.text}}));
      std::optional<double> expected;
      switch (field.way) {
        case Way::decimal: expected = c.decimal; break;
        // The table holds the typed number and the form stores bytes: 1.5 in a field counted in MB
        // is expected as 1572864.
        case Way::size: expected = c.size ? std::optional<double>(*c.size * field.unit) : std::nullopt; break;
        case Way::whole: expected = c.whole; break;
        case Way::level: expected = c.whole; break;
      }
      // The table knows nothing of a single field's bound. "65" is a fine whole number for tries
      // but exceeds the 64 of concurrency, so the expected value is removed and an error is
      // expected in its place.
      const bool past_bound = field.way == Way::whole && field.bound && expected && *expected > *field.bound;
      if (past_bound) expected.reset();
      if (expected) {
        EXPECT_TRUE(read.errors.empty());
        EXPECT_EQ(field.value(read.options), *expected);
      } else {
        // Exactly one error also shows that the default texts in the other fields read without
        // trouble in this language. It has to be an assertion because front() below needs an
        // element.
        ASSERT_EQ(read.errors.size(), 1u);
        // Mirrors the choice made in whole_option: "-2" is OutOfRange for concurrency, which has a
        // bound, and NotAWholeNumber for cut_dirs, which has none.
        const Kind kind = field.way == Way::decimal ? (c.out_of_range ? Kind::OutOfRange : Kind::NotANumber)
                          : field.way == Way::size  ? Kind::BadSize
                          : field.way == Way::whole ? (past_bound || (field.bound && c.out_of_range) ? Kind::OutOfRange
                                                                                                   : Kind::NotAWholeNumber)
                                                    : Kind::BadLevel;
        EXPECT_EQ(read.errors.front(), (DownloadFormError{kind, option}));
        // Sizes go to 0 and everything else to the default recorded above.
        EXPECT_EQ(field.value(read.options), field.way == Way::size ? 0.0 : fallback);
      }
      // The start takes what the reading gave, or refuses with that field.
      const auto checked = validated_options(form_with({{field.input, c.text}}));
      // The check before a start must agree with the reading in both directions: no error in the
      // fields means it passes, and one error means it refuses.
      EXPECT_EQ(static_cast<bool>(checked), expected.has_value());
      if (checked && expected) {
        EXPECT_EQ(field.value(checked.value()), *expected);
      }
    }
  }
}

// The summary states the pause the start will keep, in the language it was
// typed in; a pause that does not read is named, not shown as "no pause".
TEST_F(DownloadFormTest, TheSummaryStatesWhatTheStartUses) {
  // German is chosen for its decimal comma: the typed "1,5" must come out as the number 1.5 and go
  // back into the sentence as "1,5".
  set_current_locale("de");
  const DownloadForm typed = form_with({{DownloadInput::wait, "1,5"}});
  const auto started = validated_options(typed);
  ASSERT_TRUE(started);
  EXPECT_EQ(started.value().wait, 1.5);
  const std::vector<std::string> said = glance_sentences(read_form(typed));
  EXPECT_NE(std::find(said.begin(), said.end(), "Etwa 1,5 s Pause zwischen Downloads."), said.end())
      << ::testing::PrintToString(said);

  // Two unreadable fields at once, to see both named in a single sentence.
  const DownloadForm wrong = form_with({{DownloadInput::wait, "eins"}, {DownloadInput::quota, "viel"}});
  const auto refused = validated_options(wrong);
  ASSERT_FALSE(refused);
  const std::vector<std::string> refusals = glance_sentences(read_form(wrong));
  ASSERT_EQ(refusals.size(), 1u) << ::testing::PrintToString(refusals);
  const std::string wait = DownloadFormError{Kind::NotANumber, "wait"}.message();
  // The quota error comes first because read_form reads the sizes before the times. It is also the
  // one the start reports, and the wait error follows after the semicolon.
  EXPECT_EQ(refusals[0], "Noch nicht startbar: " + refused.error().message() + "; " + wait + ".");
  // No address: that alone, as the start says.
  DownloadForm empty = wrong;
  // The two bad numbers are still in the form, yet a single sentence is expected: the missing
  // address hides them.
  empty.text(DownloadInput::urls) = "";
  EXPECT_EQ(glance_sentences(read_form(empty)).size(), 1u);
}

TEST_F(DownloadFormTest, TheChecksReportOneErrorWithItsText) {
  // Several rows break more than one rule to pin the order of the checks. The first has no
  // address, no folder and a bad wait, and must report the address. In the row with two bad
  // addresses, the first line is the one quoted.
  const struct {
    std::initializer_list<std::pair<DownloadInput, std::string>> texts;
    // The full English sentence, so that the label, the quoted address and the limits are checked
    // along with the kind of error. For quota, 2000000000 MB is 2097152000000000 bytes, past the
    // 1125899906842624 bytes that the message gives as 1024 TB.
    std::string message;
  } cases[] = {
      {{{DownloadInput::urls, "\n# only a comment\n"}, {DownloadInput::directory_prefix, ""},
        {DownloadInput::wait, "x"}},
       "Enter at least one website address"},
      {{{DownloadInput::urls, "http://"}}, "\"http://\" is not a valid website address (use http:// or https://)"},
      {{{DownloadInput::urls, "https:///path"}},
       "\"https:///path\" is not a valid website address (use http:// or https://)"},
      {{{DownloadInput::urls, "https://a b.example/\nftp://x/"}},
       "\"https://a b.example/\" is not a valid website address (use http:// or https://)"},
      {{{DownloadInput::urls, "https://a.example/\u3000x"}},
       "\"https://a.example/\u3000x\" is not a valid website address (use http:// or https://)"},
      {{{DownloadInput::urls, "ftp://files.example/"}},
       "\"ftp://files.example/\" is not a valid website address (use http:// or https://)"},
      {{{DownloadInput::directory_prefix, "  "}, {DownloadInput::wait, "x"}},
       "Choose the folder where the files will be saved"},
      {{{DownloadInput::quota, "lots"}, {DownloadInput::wait, "x"}},
       "Stop after downloading must be a number (for example 500)"},
      {{{DownloadInput::timeout, "slow"}}, "Give up on a slow server after (seconds) must be a number"},
      {{{DownloadInput::level, "0"}},
       "How many clicks deep must be a whole number of at least 1 (or switch on \"No limit\")"},
      {{{DownloadInput::tries, "1.5"}}, "Attempts per file must be a whole number"},
      {{{DownloadInput::timeout, "inf"}}, "Give up on a slow server after (seconds) must be a number"},
      {{{DownloadInput::timeout, "1e300"}},
       "Give up on a slow server after (seconds) must be a number from 0 to 86400"},
      {{{DownloadInput::concurrency, "65"}}, "Parallel downloads must be a number from 0 to 64"},
      {{{DownloadInput::quota, "2000000000"}}, "Stop after downloading must be a number from 0 to 1024 TB"},
  };
  for (const auto& c : cases) {
    const auto checked = validated_options(form_with(c.texts));
    // Stops the test if the options were accepted, because the next line needs an error to read.
    ASSERT_FALSE(checked) << c.message;
    EXPECT_EQ(checked.error().message(), c.message);
  }
  // A host without a scheme passes because read_form completes it before the address check sees
  // it.
  const auto host_only = validated_options(form_with({{DownloadInput::urls, "example.com"}}));
  ASSERT_TRUE(host_only);
  EXPECT_EQ(host_only.value().urls, std::vector<std::string>{"https://example.com"});
  // A scheme in capitals is a start URL, as every front end reads one.
  const auto capitals = validated_options(form_with({{DownloadInput::urls, "HTTP://Example.com/a"}}));
  ASSERT_TRUE(capitals) << capitals.error().message();
  // The capitals stay as typed: the scheme is compared without regard to case, and the text is not
  // rewritten.
  EXPECT_EQ(capitals.value().urls, std::vector<std::string>{"HTTP://Example.com/a"});
  EXPECT_EQ(DownloadFormError({Kind::Message, "the backend said no"}).message(), "the backend said no");
}

// Covers both directions of the size conversion, then the two splitting helpers that read_form
// relies on.
TEST_F(DownloadFormTest, SizesAndUnits) {
  // Empty text is a valid size of 0, unlike "-1" and "inf" below, which give none.
  EXPECT_EQ(parse_size("", 1024), 0u);
  EXPECT_EQ(parse_size(" 0 ", 1048576), 0u);
  EXPECT_EQ(parse_size("1.5", 1048576), 1572864u);
  EXPECT_EQ(parse_size("1,000", 1048576), 1048576000u);  // a thousand MB, in English
  set_current_locale("de");
  EXPECT_EQ(parse_size("1,5", 1048576), 1572864u);
  // The point separates groups in German, so this is 10000 × 1024 and not 10 × 1024.
  EXPECT_EQ(parse_size("10.000", 1024), 10240000u);
  set_current_locale("en");
  EXPECT_EQ(parse_size("0.0005", 1024), 1u);  // rounded
  EXPECT_EQ(parse_size("-1", 1024), std::nullopt);
  EXPECT_EQ(parse_size("inf", 1024), std::nullopt);
  // About 1e39 bytes, far beyond 64 bits; the result stops at the largest value and does not
  // become an error at this level.
  EXPECT_EQ(parse_size("1e30", 1073741824), UINT64_MAX);
  const struct {
    // Covers each way through format_size_in_unit: zero with the default unit, exact multiples of
    // MB and GB, 2048 that fits KB but not MB, and two sizes that need decimals.
    std::uint64_t bytes;
    SizeInUnit expected;
  } sizes[] = {{0, {"", 1}}, {1048576, {"1", 1}}, {1536, {"1.5", 0}}, {1000, {"0.98", 0}},
               {3 * 1073741824ull, {"3", 2}}, {2048, {"2", 0}}};
  for (const auto& c : sizes) EXPECT_EQ(format_size_in_unit(c.bytes, kSizeUnits, 1), c.expected) << c.bytes;
  // A zero size returns the default unit it was given, here 0 where the sizes above got 1.
  EXPECT_EQ(format_size_in_unit(0, kRateUnits, 0), (SizeInUnit{"", 0}));
  EXPECT_EQ(split_list("a, img;; script\n"), (std::vector<std::string>{"a", "img", "script"}));
  // Blank lines vanish and carriage returns are trimmed, so text with Windows line ends splits the
  // same way.
  EXPECT_EQ(split_to_strings(" a \r\n\r\n b\n", '\n'), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DownloadFormTest, PresetsSetTheirTwelveFieldsAndMatchBack) {
  mirror::MirrorOptions base = mirror::MirrorOptions::defaults();
  // The untouched defaults are no preset themselves, so a match further down comes from applying
  // one.
  EXPECT_EQ(matched_preset(base), kNoPreset);
  EXPECT_TRUE(changed_option_keys(base).empty());
  // One field that the presets set and one that they leave alone, to tell apart what is
  // overwritten and what stays.
  base.accept = {"zip"};
  base.user_agent = "Custom/1";
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    const mirror::MirrorOptions applied = preset_options(static_cast<DownloadPreset>(i), base);
    // A match must give back the preset that was applied, which also shows that no earlier preset
    // in the list matches the same options.
    EXPECT_EQ(matched_preset(applied), i);
    EXPECT_EQ(applied.user_agent, "Custom/1");  // fields outside the twelve stay
  }
  const mirror::MirrorOptions files = preset_options(DownloadPreset::file_types, base);
  EXPECT_EQ(files.accept, (std::vector<std::string>{"jpg", "jpeg", "png", "gif", "webp", "svg", "pdf"}));
  // Switching presets must not leave the previous one's file types behind.
  EXPECT_TRUE(preset_options(DownloadPreset::one_page, files).accept.empty());

  mirror::MirrorOptions nearly = preset_options(DownloadPreset::offline_copy, base);
  // This one change takes the options away from offline_copy without reaching another preset; with
  // the wait of 0.5 added they are those of update.
  nearly.continue_download = true;
  EXPECT_EQ(matched_preset(nearly), kNoPreset);
  nearly.wait = 0.5;
  EXPECT_EQ(matched_preset(nearly), static_cast<std::uint8_t>(DownloadPreset::update));
  mirror::MirrorOptions reordered = files;
  // The order within a list counts: the same file types with two swapped no longer match.
  std::swap(reordered.accept[0], reordered.accept[1]);
  EXPECT_EQ(matched_preset(reordered), kNoPreset);
  mirror::MirrorOptions deeper = preset_options(DownloadPreset::offline_copy, base);
  deeper.level = 5;
  EXPECT_EQ(matched_preset(deeper), kNoPreset);

  // Applying through the form keeps typed numbers and drops unreadable ones.
  DownloadForm form = form_with({{DownloadInput::max_file_size, "1024"}, {DownloadInput::tries, "x"}});
  // Index 0 is KB, so the typed 1024 means 1048576 bytes. Reloading picks the largest unit that
  // fits, which turns it into "1" MB.
  form.max_file_size_unit = 0;
  const DownloadForm after = load_options(preset_options(DownloadPreset::offline_copy, read_form(form).options));
  EXPECT_EQ(after.text(DownloadInput::max_file_size), "1");
  EXPECT_EQ(after.max_file_size_unit, 1u);
  // "x" could not be read, so read_form put the default of 20 in its place before the preset was
  // applied.
  EXPECT_EQ(after.text(DownloadInput::tries), "20");
  EXPECT_TRUE(after.no_depth_limit);
  EXPECT_EQ(load_options(preset_options(DownloadPreset::file_types, base)).text(DownloadInput::level), "3");
}

TEST_F(DownloadFormTest, ChangedOptionsCountInTheirGroupsAndWarningsApply) {
  mirror::MirrorOptions o = mirror::MirrorOptions::defaults();
  o.urls = {"https://example.com/"};
  o.directory_prefix = "/elsewhere";
  o.proxy = "http://p:8080";
  o.no_check_certificate = true;
  o.robots = false;
  // The address and the folder count as changed options too, although the next check shows that
  // urls belongs to no group.
  EXPECT_EQ(changed_option_keys(o),
            (std::vector<std::string>{"urls", "directory_prefix", "proxy", "no_check_certificate", "robots"}));
  EXPECT_EQ(option_group_of("urls"), std::nullopt);
  EXPECT_EQ(option_group_of("proxy"), 4u);
  // Ids are matched with their letter case, so the capitals find nothing.
  EXPECT_EQ(option_group_of("PROXY"), std::nullopt);
  EXPECT_EQ(warning_kinds(o), (std::vector<DownloadWarning>{DownloadWarning::insecure_tls, DownloadWarning::robots_off}));

  // Each row changes little from its neighbour to find the edge of a warning. Following links to
  // other hosts counts as very large with level 0, or in mirror mode with no level, but not when
  // no links are followed. The hammering warning starts at 8 downloads without a pause; 7
  // downloads, or a pause of 0.1, avoid it. A wait that is not a number gives no warning.
  const struct {
    bool recursive, mirror, span_hosts;
    std::optional<std::uint32_t> level;
    std::uint64_t concurrency;
    double wait;
    std::vector<DownloadWarning> expected;
  } cases[] = {
      {true, false, true, std::nullopt, 1, 0, {}},
      {true, false, true, 0u, 1, 0, {DownloadWarning::very_large}},
      {false, true, true, std::nullopt, 1, 0, {DownloadWarning::very_large}},
      {false, false, true, 0u, 1, 0, {}},
      {false, false, false, std::nullopt, 8, 0, {DownloadWarning::hammering}},
      {false, false, false, std::nullopt, 7, 0, {}},
      {false, false, false, std::nullopt, 8, 0.1, {}},
      {false, false, false, std::nullopt, 8, std::nan(""), {}},
  };
  for (const auto& c : cases) {
    mirror::MirrorOptions w = mirror::MirrorOptions::defaults();
    w.recursive = c.recursive;
    w.mirror = c.mirror;
    w.span_hosts = c.span_hosts;
    w.level = c.level;
    w.concurrency = c.concurrency;
    w.wait = c.wait;
    EXPECT_EQ(warning_kinds(w), c.expected);
  }
}

TEST_F(DownloadFormTest, TheSummarySaysWhatAStartWouldDo) {
  mirror::MirrorOptions o = mirror::MirrorOptions::defaults();
  EXPECT_EQ(glance_sentences(o), std::vector<std::string>{"Nothing to download yet: enter at least one website address."});
  // The blank entry is not an address, so the summary speaks of 1 more and not 2.
  o.urls = {"https://a.example/", "   ", "https://b.example/"};
  o.directory_prefix = "/tmp/copy";
  o.recursive = true;
  o.no_parent = true;
  o.wait = 2.0;
  o.concurrency = 2;
  // An empty user name adds no sentence, but the empty proxy on the next line does: for the proxy
  // it is enough that the option is set.
  o.http_user = "";
  o.proxy = "";
  o.user_agent = "Bot/2";
  // 1536 is 1.5 times 1024, which gives the "1.5 KB/s" in the list below.
  o.limit_rate = 1536;
  const std::vector<std::string> expected = {
      "Download https://a.example/ and 1 more address.",
      "Follow links up to 5 clicks away from the start.",
      "Stay on the same website.",
      "Stay inside the start folder.",
      "Save into /tmp/copy.",
      "Pause about 2 s between downloads.",
      "2 downloads at the same time.",
      "Speed limited to 1.5 KB/s.",
      "Obeys the site's robots.txt rules.",
      "Connects through a proxy.",
      "Presents itself as Bot/2.",
  };
  // Compares the complete list, so an extra sentence or a different order fails as well.
  EXPECT_EQ(glance_sentences(o), expected);

  mirror::MirrorOptions page = mirror::MirrorOptions::defaults();
  page.urls = {"https://a.example/"};
  // Has no effect on the summary here, because no links are followed: the sentence after the first
  // two is already the one about the folder.
  page.no_parent = true;
  page.mirror = false;
  page.robots = false;
  page.wait = 0.25;
  page.random_wait = true;
  const std::vector<std::string> only = glance_sentences(page);
  EXPECT_EQ(only.at(1), "Save only that address, without following any link.");
  // The default folder is "."; the second dot ends the sentence.
  EXPECT_EQ(only.at(2), "Save into ..");
  EXPECT_EQ(only.at(3), "Pause about 0.25 s between downloads, varied randomly.");
  // The pause as set, however short.
  const std::pair<double, const char*> pauses[] = {
      {0.00001, "Pause about 0.00001 s between downloads."},
      {1.234567, "Pause about 1.234567 s between downloads."},
  };
  // Very short and very precise pauses must appear in plain digits, without an exponent and
  // without being rounded.
  for (const auto& [wait, sentence] : pauses) {
    mirror::MirrorOptions paused = page;
    paused.random_wait = false;
    paused.wait = wait;
    EXPECT_EQ(glance_sentences(paused).at(3), sentence) << wait;
  }
  // The unit in the language's own word, where it has one.
  const std::pair<const char*, const char*> units[] = {
      {"ja", "ダウンロード間に約 1 秒の待ち時間を入れます。"},
      {"ko", "다운로드 사이에 약 1초 동안 대기합니다."},
  };
  // The sentence has the same position in every language, so index 3 is the pause here too.
  for (const auto& [locale, sentence] : units) {
    set_current_locale(locale);
    mirror::MirrorOptions paused = page;
    paused.random_wait = false;
    paused.wait = 1;
    EXPECT_EQ(glance_sentences(paused).at(3), sentence) << locale;
  }
  // Needed for the summary built further down, which is compared with English sentences. The list
  // in "only" was filled earlier and does not change with the locale.
  set_current_locale("en");
  EXPECT_EQ(only.at(4), "Ignores the site's robots.txt rules.");
  // Mirror mode alone must bring in the unlimited depth and the skipping of unchanged files, even
  // with timestamping switched off on the next line.
  page.mirror = true;
  page.timestamping = false;
  const std::vector<std::string> mirrored = glance_sentences(page);
  EXPECT_EQ(mirrored.at(1), "Follow links with no depth limit.");
  EXPECT_NE(std::find(mirrored.begin(), mirrored.end(), "Skip files that have not changed since the last download."),
            mirrored.end());

  const struct {
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so it is divided by 1024
    // and rounds up to "1024 KB". 1101005 lies just above 1.05 MB and gives 1.1. GB is the largest
    // unit, so 2^40 stays at 1024 GB.
    std::uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 bytes"}, {1, "1 byte"}, {1023, "1023 bytes"}, {1024, "1 KB"}, {1536, "1.5 KB"},
               {1048575, "1024 KB"}, {1048576, "1 MB"}, {1101005, "1.1 MB"}, {524288000, "500 MB"},
               {1073741823, "1024 MB"}, {1ull << 40, "1024 GB"}};
  for (const auto& c : sizes) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST_F(DownloadFormTest, AJobRowsAddressesAndFigures) {
  MirrorJobRow job;
  // The count in brackets is part of the row's text and must not end up in the file address.
  job.target = "https://shop.example/shoes/ (+2 more)";
  job.folder = "~/copies/";
  EXPECT_EQ(offline_entry_url(job, std::string("/home/ann")), "file:///home/ann/copies/shop.example/shoes/index.html");
  // Without a known home folder, the "~" stays in the address.
  EXPECT_EQ(offline_entry_url(job, std::nullopt), "file://~/copies/shop.example/shoes/index.html");
  // A target without a scheme adds no host folder to the result, so the index is looked for
  // directly in the job's folder.
  job.target = "no-scheme";
  job.folder = "C:\\out\\";
  EXPECT_EQ(offline_entry_url(job, std::nullopt), "file://C:\\out\\//index.html");
  // A recorded index file takes precedence over the address put together from folder and target.
  job.offline_index = "/x/y/index.html";
  EXPECT_EQ(offline_entry_url(job, std::nullopt), "file:///x/y/index.html");
  // The home folder replaces "~" when it is the whole text or the part before the first slash;
  // inside a name or in "~user" it is left alone.
  EXPECT_EQ(job_folder_text("~", std::string("/h")), "/h");
  EXPECT_EQ(job_folder_text("a~/b", std::string("/h")), "a~/b");
  EXPECT_EQ(job_folder_text("~user", std::string("/h")), "~user");
  // Halves go to the even neighbour, so 12.5 gives 12 and 13.5 gives 14; both are exact as floats.
  // A value above 100 is shown as it is, not cut off.
  for (const auto& [percent, text] : std::vector<std::pair<float, std::string>>{
           {37.4f, "37%"}, {37.6f, "38%"}, {12.5f, "12%"}, {13.5f, "14%"}, {120.0f, "120%"}}) {
    EXPECT_EQ(percent_text(percent), text) << percent;
  }
}

}  // namespace
}  // namespace quarnel::app::screens
