// The manifest as plug-in authors write it: the `//!` block rules, the two
// written forms, the checks with their messages, and the setting values.
#include "plugins/manifest.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "testing/oracle.h"

namespace quarnel::plugins {
namespace {

namespace json = core::json;

// Reports a text that does not parse without ending the test, then hands back a default Value so
// the caller still has something to use. ASSERT_TRUE would not compile here, because it returns
// without a value.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Each row pairs a script with the block text expected from it. In the second row, blank lines and
// indentation before the first marker are passed over, the carriage return goes, and only one
// space after a marker is dropped, so "//!  two" keeps one. A blank line inside ends the block,
// while a bare marker adds an empty line. Any other text ahead of the marker, even an ordinary
// comment, means no block at all. A no-break space (the bytes C2 A0) counts as indentation.
TEST(ManifestComment, BlockRules) {
  struct Case {
    const char* script;
    std::optional<std::string> block;
  };
  const Case cases[] = {
      {"//! id = \"a\"\n//! name = \"A\"\nfn x() {}", "id = \"a\"\nname = \"A\"\n"},
      {"\n\n   //!id = \"a\"\r\n\t//!  two\nlet x = 1;", "id = \"a\"\n two\n"},
      {"//!\n//! x\n", "\nx\n"},
      {"//! a\n\n//! b\n", "a\n"},
      {"// comment\n//! a\n", std::nullopt},
      {"fn f() {}\n//! a", std::nullopt},
      {"", std::nullopt},
      {"\n \n", std::nullopt},
      {"\xC2\xA0//! nbsp", "nbsp\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_manifest_comment(c.script), c.block) << c.script;
}

// Reading and validating are separate steps: from_toml fills in the struct defaults and skips the
// unknown homepage key, but the column label is completed only by validate.
TEST(Manifest, TomlFormWithDefaults) {
  auto m = Manifest::from_toml(
      "id = \"seo\"\nname = \"SEO\"\nhomepage = \"x\"\n[[columns]]\nid = \"c\"\n[[settings]]\nid = \"n\"\ntype = "
      "\"number\"\nmin = 1\ndefault = 3\n");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "0.1.0");
  EXPECT_EQ(m->author, "");
  EXPECT_FALSE(m->tab_title);
  ASSERT_EQ(m->columns.size(), 1u);
  EXPECT_EQ(m->columns[0].type, ColumnType::text);
  ASSERT_EQ(m->settings.size(), 1u);
  // The document writes the bound as the integer 1; min is a double, so it is converted while
  // being read.
  EXPECT_EQ(m->settings[0].min, 1.0);
  ASSERT_TRUE(m->settings[0].default_value);
  // A default keeps the kind it was written in, so 3 stays an integer although the setting's type
  // is number.
  EXPECT_TRUE(m->settings[0].default_value->kind() == json::Value::Kind::unsigned_integer);
  auto v = Manifest::validate(*m);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->columns[0].label, "c");
}

TEST(Manifest, ReadingErrors) {
  struct Case {
    const char* toml;
    const char* message_start;
  };
  // These documents fail while being read, before any check of ids or bounds. Each expected text
  // is compared as a prefix, so a message may carry more detail after it.
  const Case cases[] = {
      {"", "missing field `id`"},
      {"id = \"a\"", "missing field `name`"},
      {"id = 5\nname = \"x\"", "invalid type: integer `5`, expected a string"},
      {"id = \"a\"\nname = \"b\"\n[[columns]]\nid = \"c\"\ntype = \"Text\"",
       "unknown variant `Text`, expected one of `text`, `number`, `bool`, `url`"},
      {"id = \"a\"\nname = \"b\"\n[[settings]]\nid = \"s\"\nmin = \"1\"", "invalid type: string \"1\", expected f64"},
      {"id = \"a\"\nname = ", ""},  // the TOML reader's own message
  };
  for (const Case& c : cases) {
    auto m = Manifest::from_toml(c.toml);
    // Fatal on purpose: error() below has a meaning only when the read failed.
    ASSERT_FALSE(m) << c.toml;
    EXPECT_TRUE(m.error().starts_with(c.message_start)) << c.toml << "\n got: " << m.error();
  }
  // Records as arrays of their values: extra values are dropped in TOML,
  // refused in the function form.
  auto toml = Manifest::from_toml("id = \"a\"\nname = \"b\"\ncolumns = [[\"c\", \"C\", \"number\", \"extra\"]]\n");
  ASSERT_TRUE(toml) << toml.error();
  // The values are matched to fields by position: "c" is the id, "C" the label and "number" the
  // type, which leaves the fourth value without a field.
  EXPECT_EQ(toml->columns[0].type, ColumnType::number);
  auto fn = Manifest::from_json(parse(R"({"id":"a","name":"b","columns":[["c","C","number","extra"]]})"));
  ASSERT_FALSE(fn);
  EXPECT_EQ(fn.error(), "invalid length 4, expected struct ColumnSpec with 3 elements");
  // Counting in field order, the three nulls stand for description, author and tab_title. Only the
  // last of these is optional, so the read fails.
  auto positional = Manifest::from_json(parse(R"(["a","b","1.0",null,null,null,[["c"]]])"));
  ASSERT_FALSE(positional);  // null for description is a kind error
  // An array may stop early: label and type are missing here and keep their defaults.
  auto short_column = Manifest::from_json(parse(R"({"id":"a","name":"b","columns":[["c"]]})"));
  ASSERT_TRUE(short_column) << short_column.error();
  EXPECT_EQ(short_column->columns[0].id, "c");
  // A `type` may be a one-key map naming the variant in the function form.
  auto tagged = Manifest::from_json(parse(R"({"id":"a","name":"b","settings":[{"id":"s","type":{"bool":null}}]})"));
  ASSERT_TRUE(tagged) << tagged.error();
  EXPECT_EQ(tagged->settings[0].type, SettingType::boolean);
  // The value under the variant's name has to be null, as in the case above; a 1 there is refused.
  auto bad_tag = Manifest::from_json(parse(R"({"id":"a","name":"b","settings":[{"id":"s","type":{"bool":1}}]})"));
  EXPECT_FALSE(bad_tag);
  // null counts as absent only where a field is optional.
  auto null_title = Manifest::from_json(parse(R"({"id":"a","name":"b","tab_title":null})"));
  ASSERT_TRUE(null_title);
  EXPECT_FALSE(null_title->tab_title);
  // Leaving label out is accepted, as the one-value column above shows, but an explicit null is
  // not, because label is a plain string.
  auto null_label = Manifest::from_json(parse(R"({"id":"a","name":"b","columns":[{"id":"c","label":null}]})"));
  ASSERT_FALSE(null_label);
  EXPECT_EQ(null_label.error(), "invalid type: null, expected a string");
}

TEST(Manifest, TomlDatesAreRefusedAndNonFiniteFloatsAbsent) {
  // The setting names no type, so it is a text setting. The date gets through reading and is
  // refused only by validate, since it does not arrive as a string.
  auto date = Manifest::from_toml("id = \"a\"\nname = \"b\"\n[[settings]]\nid = \"d\"\ndefault = 1979-05-27\n");
  ASSERT_TRUE(date) << date.error();
  auto checked = Manifest::validate(*date);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "default of 'd' expects a string");
  auto nan = Manifest::from_toml("id = \"a\"\nname = \"b\"\n[[settings]]\nid = \"n\"\ntype = \"number\"\ndefault = nan\n");
  ASSERT_TRUE(nan) << nan.error();
  auto filled = Manifest::validate(*nan);
  ASSERT_TRUE(filled) << filled.error();
  // With nan treated as absent, validate supplies the default of a number setting, which is 0.
  // That passes here because the setting has no min.
  EXPECT_EQ(*filled->settings[0].default_value, json::Value(0));
}

// Puts the two required keys in front of the extra text. They must come first, since in TOML a key
// written after a [[columns]] header would belong to that table. When the read fails, the failure
// is recorded and an empty manifest is returned.
Manifest with(std::string_view extra_toml) {
  auto m = Manifest::from_toml("id = \"ok\"\nname = \"OK\"\n" + std::string(extra_toml));
  EXPECT_TRUE(m) << (m ? "" : m.error());
  return m ? *m : Manifest{};
}

TEST(Manifest, ChecksInOrder) {
  struct Case {
    // Owned strings rather than pointers, because the 65-character row is built from temporaries
    // that are gone once the array is initialised.
    std::string toml;  // the whole manifest
    std::string error;
  };
  // Each manifest reads well and then breaks a rule of validate. The first row breaks two, a
  // capital in the id and a blank name, and expects the id message, which fixes the order of those
  // checks. A number setting with min = 1 and no default is refused too: the default filled in is
  // 0, and it has to meet the bound like a written one. With min 2, max 1 and default 5, the value
  // passes the lower bound and is reported against the upper.
  const Case cases[] = {
      {"id = \"Bad\"\nname = \"  \"", "id 'Bad' must match [a-z0-9][a-z0-9_-]{0,63}"},
      {"id = \"_x\"\nname = \"x\"", "id '_x' must match [a-z0-9][a-z0-9_-]{0,63}"},
      {"id = \"" + std::string(65, 'a') + "\"\nname = \"x\"",
       "id '" + std::string(65, 'a') + "' must match [a-z0-9][a-z0-9_-]{0,63}"},
      {"id = \"ok\"\nname = \"  \"", "name must not be empty"},
      {"id = \"ok\"\nname = \"n\"\n[[columns]]\nid = \"a-b\"", "column id 'a-b' must match [a-z0-9][a-z0-9_]{0,63}"},
      {"id = \"ok\"\nname = \"n\"\n[[columns]]\nid = \"a\"\n[[columns]]\nid = \"a\"", "duplicate column id 'a'"},
      {"id = \"ok\"\nname = \"n\"\n[[settings]]\nid = \"s\"\n[[settings]]\nid = \"s\"", "duplicate setting id 's'"},
      {"id = \"ok\"\nname = \"n\"\n[[settings]]\nid = \"s\"\ntype = \"select\"", "select setting 's' needs options"},
      {"id = \"ok\"\nname = \"n\"\n[[settings]]\nid = \"s\"\ntype = \"number\"\nmin = 1",
       "default of 's' must be >= 1"},
      {"id = \"ok\"\nname = \"n\"\n[[settings]]\nid = \"s\"\ntype = \"number\"\nmin = 2\nmax = 1\ndefault = 5",
       "default of 's' must be <= 1"},
      {"id = \"ok\"\nname = \"n\"\n[[settings]]\nid = \"s\"\ntype = \"select\"\noptions = [\"fast\", \"slow\"]\ndefault = "
       "\"Fast\"",
       "default of 's' must be one of [\"fast\", \"slow\"]"},
      {"id = \"ok\"\nname = \"n\"\n[[settings]]\nid = \"s\"\ntype = \"bool\"\ndefault = \"yes\"",
       "default of 's' expects a boolean"},
      {"id = \"ok\"\nname = \"n\"\ntab_title = \"   \"", "tab_title must not be empty"},
  };
  for (const Case& c : cases) {
    auto m = Manifest::from_toml(c.toml);
    ASSERT_TRUE(m) << c.toml << ": " << m.error();
    auto v = Manifest::validate(*m);
    ASSERT_FALSE(v) << c.toml;
    EXPECT_EQ(v.error(), c.error) << c.toml;
  }
  // What passes: hyphenated and 64-byte plug-in ids, a column and a setting
  // sharing an id, defaults filled by type.
  for (std::string id : {std::string("seo-checks"), std::string(64, 'a'), std::string("0a_b")}) {
    // The name has spaces around it but is not blank, so it passes. The ids cover a hyphen, the
    // full 64 bytes and a leading digit.
    auto m = Manifest::from_toml("id = \"" + id + "\"\nname = \" x \"");
    ASSERT_TRUE(m && Manifest::validate(*m)) << id;
  }
  // The last setting states default = 1 because the 0 supplied for a number would fall below its
  // min.
  Manifest m = with(
      "[[columns]]\nid = \"x\"\n[[settings]]\nid = \"x\"\n[[settings]]\nid = \"b\"\ntype = \"bool\"\n[[settings]]\nid = "
      "\"sel\"\ntype = \"select\"\noptions = [\"one\", \"two\"]\n[[settings]]\nid = \"n\"\ntype = \"number\"\nmin = "
      "1\ndefault = 1");
  auto v = Manifest::validate(m);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(*v->settings[0].default_value, json::Value(std::string()));
  EXPECT_EQ(*v->settings[1].default_value, json::Value(false));
  // A select setting without a default takes its first option.
  EXPECT_EQ(*v->settings[2].default_value, json::Value("one"));
  EXPECT_EQ(v->settings[0].label, "x");
}

TEST(Manifest, SettingValueCheck) {
  SettingSpec n;
  n.id = "n";
  n.type = SettingType::number;
  n.min = 1;
  n.max = 2.5;
  struct Case {
    // A reference, so the specs must be declared before the table and outlive it.
    const SettingSpec& spec;
    const char* value;
    const char* error;  // "" when accepted
  };
  SettingSpec sel;
  sel.id = "mode";
  sel.type = SettingType::select;
  // The quote inside the second option shows that the refusal message lists options as escaped
  // JSON strings.
  sel.options = {"fast", "sl\"ow"};
  SettingSpec text;
  text.id = "t";
  // Both bounds are inclusive: 1 and 2.5 are accepted for the range 1 to 2.5. A string holding a
  // digit is not converted to a number, and messages write the bound as 1, not 1.0.
  const Case cases[] = {
      {n, "1", ""},
      {n, "2.5", ""},
      {n, "0.5", "'n' must be >= 1"},
      {n, "3", "'n' must be <= 2.5"},
      {n, "\"1\"", "'n' expects a number"},
      {n, "null", "'n' expects a number"},
      {sel, "\"fast\"", ""},
      {sel, "\"medium\"", "'mode' must be one of [\"fast\", \"sl\\\"ow\"]"},
      {sel, "1", "'mode' expects a string"},
      {text, "[]", "'t' expects a string"},
  };
  for (const Case& c : cases) {
    auto r = SettingSpec::coerce(c.spec, parse(c.value));
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(r) << c.value << ": " << r.error();
      EXPECT_EQ(*r, parse(c.value));
    } else {
      ASSERT_FALSE(r) << c.value;
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // Although the bounds are doubles, comparing against them must not turn an accepted 2 into 2.0.
  auto integer = SettingSpec::coerce(n, parse("2"));
  ASSERT_TRUE(integer);
  EXPECT_TRUE(integer->kind() == json::Value::Kind::unsigned_integer);
}

// Manifests in TOML read the same by Python's tomllib: every value we read
// is the value tomllib reads under that key.
TEST(ManifestOracle, TomlReadsAsTomllibReadsIt) {
  QUARNEL_NEEDS_ORACLE(testing::program_available("python3"), "python3 (3.11, with tomllib)",
                       testing::apt_install("python3"));
  // The documents use the TOML spellings where readers could differ: literal strings that keep
  // their backslash, a newline dropped right after opening triple quotes, Unicode escapes, inline
  // tables, a quoted key, and numbers such as 1_000 (1000), -1.5e3 (-1500) and 0x10 (16).
  const std::vector<std::string> documents = {
      "id = \"seo\"\nname = 'Literal \\n name'\nversion = \"\"\"\nmulti\nline\"\"\"\n",
      "id = \"x\"\nname = \"Uni\\u00e9 \\U0001F600\"\ndescription = '''raw \\ text'''\n[[columns]]\nid = "
      "\"a\"\nlabel = \"A\"\n[[columns]]\nid = \"b\"\ntype = \"number\"\n",
      "id = \"x\"\nname = \"n\"\ncolumns = [ { id = \"a\" }, { id = \"b\", label = \"B\" } ]\n",
      "id = \"x\" # a comment\nname = \"n\"\n[[settings]]\nid = \"s\"\ntype = \"number\"\ndefault = 1_000\nmin = "
      "-1.5e3\nmax = 0x10\n",
      "\"id\" = \"quoted-key\"\nname = \"n\"\nauthor = \"tab\\there\"\n",
  };
  for (const std::string& doc : documents) {
    auto ours = Manifest::from_toml(doc);
    ASSERT_TRUE(ours) << doc << ": " << ours.error();
    // Prints one array in a fixed order: five texts, then columns, then settings. The fallbacks
    // given to get() repeat the defaults of the structs, so a change to a default there has to be
    // made here as well.
    const std::string script =
        "import sys, tomllib, json\n"
        "d = tomllib.loads(sys.argv[1])\n"
        "cols = [c if isinstance(c, dict) else {} for c in d.get('columns', [])]\n"
        "sets = d.get('settings', [])\n"
        "print(json.dumps([d['id'], d['name'], d.get('version', '0.1.0'), d.get('description', ''), "
        "d.get('author', ''), [[c['id'], c.get('label', ''), c.get('type', 'text')] for c in cols], "
        "[[s['id'], s.get('default'), s.get('min'), s.get('max')] for s in sets]]))\n";
    const std::string out = testing::python_oracle_output(script, {doc});
    // Built in the same order as the script's output, since the two are compared by index. The
    // manifest is not validated first, so a missing label is still empty on both sides.
    json::Array ours_json;
    ours_json.emplace_back(ours->id);
    ours_json.emplace_back(ours->name);
    ours_json.emplace_back(ours->version);
    ours_json.emplace_back(ours->description);
    ours_json.emplace_back(ours->author);
    json::Array cols;
    for (const ColumnSpec& c : ours->columns) {
      cols.emplace_back(json::Array{json::Value(c.id), json::Value(c.label), json::Value(std::string(column_type_name(c.type)))});
    }
    ours_json.emplace_back(std::move(cols));
    json::Array sets;
    for (const SettingSpec& s : ours->settings) {
      // An absent default or bound is written as null, which is also what Python's None becomes in
      // JSON.
      sets.emplace_back(json::Array{json::Value(s.id), s.default_value.value_or(json::Value()),
                                    s.min ? json::Value(*s.min) : json::Value(), s.max ? json::Value(*s.max) : json::Value()});
    }
    ours_json.emplace_back(std::move(sets));
    auto theirs = json::parse(out);
    ASSERT_TRUE(theirs && theirs->is_array()) << out;
    const json::Array mine = std::move(ours_json);
    const json::Array& other = theirs->as_array();
    // Fatal, because the indexes used below, up to 6, rely on both arrays having the same length.
    ASSERT_EQ(mine.size(), other.size());
    // Texts and columns are equal; numbers equal by value (a bound is a
    // double for us, tomllib keeps integers).
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(mine[i], other[i]) << doc << " field " << i;
    const json::Array& our_sets = mine[6].as_array();
    const json::Array& their_sets = other[6].as_array();
    ASSERT_EQ(our_sets.size(), their_sets.size()) << doc;
    for (std::size_t i = 0; i < our_sets.size(); ++i) {
      for (std::size_t k = 0; k < 4; ++k) {
        const json::Value& x = our_sets[i].as_array()[k];
        const json::Value& y = their_sets[i].as_array()[k];
        // A max of 0x10 is 16.0 here and the integer 16 from Python, so two numbers are compared
        // as doubles. Ids, nulls and a number facing a non-number need exact equality.
        if (x.is_number() && y.is_number()) {
          EXPECT_DOUBLE_EQ(x.to_float(), y.to_float()) << doc;
        } else {
          EXPECT_EQ(x, y) << doc;
        }
      }
    }
  }
  // What tomllib refuses we refuse too.
  for (const char* bad : {"id = \"a\"\nid = \"b\"\n", "x = [1, \"mixed\"\n", "x = 1979-02-30\n", "= 1\n"}) {
    auto ours = Manifest::from_toml(bad);
    // The exception is caught inside the script, so a refusal arrives as printed text, "bad" plus
    // the newline from print.
    const std::string script =
        "import sys, tomllib\ntry:\n  tomllib.loads(sys.argv[1]); print('ok')\nexcept Exception:\n  print('bad')\n";
    const std::string out = testing::python_oracle_output(script, {bad});
    // Confirms first that tomllib does refuse the document, so the next check rests on an observed
    // refusal.
    EXPECT_EQ(out, "bad\n") << bad;
    EXPECT_FALSE(ours) << bad;
  }
}

}  // namespace
}  // namespace quarnel::plugins
