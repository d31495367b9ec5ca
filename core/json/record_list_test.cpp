#include "core/json/record_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json.h"

// A file of records that two versions share: records keep the keys they do
// not know, and a list keeps the records that do not read.
namespace quarnel::core::json::fixtures {

struct Job {
  std::string id;
  std::uint32_t tries = 0;
  Object unknown_keys;
  friend bool operator==(const Job&, const Job&) = default;
};

struct Registry {
  std::string owner;
  std::vector<Job> jobs;
  std::vector<UnreadRecord> unread_jobs;
  Object unknown_keys;
  friend bool operator==(const Registry&, const Registry&) = default;
};

// A record whose switch must not take its default on a guess.
struct Switch {
  std::string name;
  bool on = true;
  Object unknown_keys;
  friend bool operator==(const Switch&, const Switch&) = default;
};

}  // namespace quarnel::core::json::fixtures

namespace quarnel::core::json {

template <>
struct JsonRecord<fixtures::Job> {
  static constexpr auto unknown_members = &fixtures::Job::unknown_keys;
  static RecordDesc<fixtures::Job> describe() {
    return {"Job", {field<&fixtures::Job::id>("id"), field<&fixtures::Job::tries>("tries").defaulted()}};
  }
};

template <>
struct JsonRecord<fixtures::Registry> {
  static constexpr auto unknown_members = &fixtures::Registry::unknown_keys;
  static RecordDesc<fixtures::Registry> describe() {
    return {"Registry",
            {field<&fixtures::Registry::owner>("owner").defaulted(),
             record_list_field<&fixtures::Registry::jobs, &fixtures::Registry::unread_jobs>("jobs")}};
  }
};

template <>
struct JsonRecord<fixtures::Switch> {
  static constexpr auto unknown_members = &fixtures::Switch::unknown_keys;
  static RecordDesc<fixtures::Switch> describe() {
    return {"Switch",
            {field<&fixtures::Switch::name>("name").defaulted(), field<&fixtures::Switch::on>("on").defaulted().must_read()}};
  }
};

namespace {

using fixtures::Job;
using fixtures::Registry;

// A newer version's file: a key the record does not know at the top and in
// a job, and a job whose value this version cannot take.
constexpr std::string_view kNewer =
    R"({"owner": "me", "jobs": [{"id": "a", "tries": 1, "priority": [1, {"x": null}]},)"
    R"( {"id": "b", "tries": "many"}, {"id": "c"}], "theme_v2": {"accent": "teal"}})";

TEST(KeptMembers, AFileKeepsWhatTheRecordDoesNotKnowAndAnAnswerLeavesItOut) {
  auto read = read_json<Registry>(kNewer);
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->jobs.size(), 2u);
  EXPECT_EQ(read->jobs[0].id, "a");
  EXPECT_EQ(read->jobs[1].id, "c");
  ASSERT_EQ(read->unread_jobs.size(), 1u);
  EXPECT_EQ(read->unread_jobs[0].reason, R"(invalid type: string "many", expected u32)");
  EXPECT_EQ(serialize(read->unread_jobs[0].value), R"({"id":"b","tries":"many"})");

  // Changed and written back: the unknown keys with their records, the job
  // that did not read after the others, as it was.
  read->jobs[0].tries = 2;
  EXPECT_EQ(write_json_file(*read, Form::compact).value(),
            R"({"owner":"me","jobs":[{"id":"a","tries":2,"priority":[1,{"x":null}]},{"id":"c","tries":0},)"
            R"({"id":"b","tries":"many"}],"theme_v2":{"accent":"teal"}})");
  EXPECT_EQ(write_json(*read), R"({"owner":"me","jobs":[{"id":"a","tries":2},{"id":"c","tries":0}]})");
  // The same through a parsed value, as tool arguments come.
  auto again = read_json_value<Registry>(parse(kNewer).value());
  ASSERT_TRUE(again);
  again->jobs[0].tries = 2;
  EXPECT_EQ(*again, *read);
}

TEST(RecordList, EachRecordReadsOnItsOwn) {
  struct Case {
    std::string_view text;
    std::vector<std::string> ids;      // the records read
    std::vector<std::string> reasons;  // of the records kept aside
    bool fails = false;                // the whole text, as a plain list's reader fails it
  };
  const Case cases[] = {
      {R"([{"id": "a"}, {"id": "b", "tries": 2}])", {"a", "b"}, {}},
      {R"([{"id": "a"}, {"tries": 2}, 7, {"id": "c", "id": "d"}])",
       {"a"},
       {"missing field `id`", "invalid type: integer `7`, expected struct Job", "duplicate field `id`"}},
      {R"([])", {}, {}},
      {R"({"id": "a"})", {}, {}, true},
      {R"([{"id": "a"}, {"id": )", {}, {}, true},
  };
  for (const Case& c : cases) {
    auto list = read_record_list<Job>(c.text);
    if (c.fails) {
      ASSERT_FALSE(list) << c.text;
      EXPECT_EQ(list.error(), read_json<std::vector<Job>>(c.text).error()) << c.text;
      continue;
    }
    ASSERT_TRUE(list) << c.text << ": " << list.error().to_string();
    std::vector<std::string> ids, reasons;
    for (const Job& job : list->records) ids.push_back(job.id);
    for (const UnreadRecord& unread : list->unread) reasons.push_back(unread.reason);
    EXPECT_EQ(ids, c.ids) << c.text;
    EXPECT_EQ(reasons, c.reasons) << c.text;
    // Written back, nothing is lost.
    auto back = read_record_list<Job>(write_record_list(*list).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->records.size() + back->unread.size(), list->records.size() + list->unread.size()) << c.text;
  }
}

// Read as a file of records, a value of a field that may be absent and does
// not read costs neither its record nor the file: the field takes its
// default, the value is kept and named, and the next save writes it back
// while the field keeps that default.
TEST(SetAside, AFieldWhoseValueDoesNotReadKeepsItForTheNextSave) {
  struct Case {
    std::string_view text;
    std::vector<KeptField> kept;
    std::string_view written;  // write_json_file, compact
    std::string_view unread;   // the jobs that did not read, compact
  };
  const Case cases[] = {
      {R"({"owner": 7, "jobs": [{"id": "a"}]})",
       {{"owner", "invalid type: integer `7`, expected a string"}},
       R"({"owner":7,"jobs":[{"id":"a","tries":0}]})",
       "[]"},
      // In a record of a list: the record reads, its field kept.
      {R"({"jobs": [{"id": "a", "tries": "many"}, {"tries": 2}]})",
       {{"jobs[0].tries", R"(invalid type: string "many", expected u32)"}},
       R"({"owner":"","jobs":[{"id":"a","tries":"many"},{"tries":2}]})",
       R"([{"tries":2}])"},
      // The list itself in a shape this version does not know.
      {R"({"owner": "me", "jobs": {"v2": []}})",
       {{"jobs", "invalid type: map, expected a sequence"}},
       R"({"owner":"me","jobs":{"v2":[]}})",
       "[]"},
  };
  for (const Case& c : cases) {
    std::vector<KeptField> kept;
    auto read = read_json_file<Registry>(c.text, &kept);
    ASSERT_TRUE(read) << c.text << ": " << read.error().to_string();
    EXPECT_EQ(kept, c.kept) << c.text;
    EXPECT_EQ(write_json_file(*read, Form::compact).value(), c.written) << c.text;
    EXPECT_EQ(serialize(to_value(read->unread_jobs.empty() ? Array{} : Array{read->unread_jobs[0].value})), c.unread)
        << c.text;
    // An answer shows the defaults, never the kept values.
    EXPECT_EQ(write_json(*read).find("many"), std::string::npos) << c.text;
    // Read plainly (tool arguments, answers), the same text is refused or
    // spoils its record, as before.
    auto plain = read_json<Registry>(c.text);
    EXPECT_TRUE(!plain || plain->unread_jobs.size() > read->unread_jobs.size()) << c.text;
  }

  // A value set since the read replaces the kept one.
  auto read = read_json_file<Registry>(R"({"owner": 7})");
  ASSERT_TRUE(read);
  read->owner = "you";
  EXPECT_EQ(write_json_file(*read, Form::compact).value(), R"({"owner":"you","jobs":[]})");

  // What is no JSON at all still fails the text; a field declared
  // must_read spoils its record.
  EXPECT_FALSE(read_json_file<Registry>(R"({"owner": tru})"));
  EXPECT_FALSE(read_json_file<fixtures::Switch>(R"({"on": "paused"})"));
  auto list = read_record_list<fixtures::Switch>(R"([{"name": 1, "on": false}, {"name": "b", "on": "paused"}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->records.size(), 1u);
  EXPECT_FALSE(list->records[0].on);
  EXPECT_EQ(list->unread.size(), 1u);
  EXPECT_EQ(list->set_aside, (std::vector<KeptField>{{"[0].name", "invalid type: integer `1`, expected a string"}}));
}

// A number beyond a double's range is a bad value like any other in a file
// of records: it costs its record or its field, never the file, and goes
// back to the file as it was written. Read plainly (tool arguments), it is
// still refused.
TEST(OutOfRange, ANumberBeyondADoubleCostsOnlyItsRecordOrField) {
  struct Case {
    std::string_view text;
    std::vector<std::string> jobs;       // the jobs that read
    std::vector<std::string> unread;     // why the others did not
    std::vector<KeptField> kept;         // the fields kept aside
    std::string_view written;            // write_json_file, compact
  };
  const Case cases[] = {
      {R"({"jobs": [{"id": "a"}, {"id": "b", "priority": 1e309}, {"id": 1e400}]})",
       {"a", "b"},
       {"number out of range"},
       {},
       R"({"owner":"","jobs":[{"id":"a","tries":0},{"id":"b","tries":0,"priority":1e309},{"id":1e400}]})"},
      {R"({"owner": "me", "jobs": [{"id": "a", "tries": -1.5e400}]})",
       {"a"},
       {},
       {{"jobs[0].tries", "number out of range"}},
       R"({"owner":"me","jobs":[{"id":"a","tries":-1.5e400}]})"},
      {R"({"owner": 2E+999, "jobs": [], "limits": [1, 1e309]})",
       {},
       {},
       {{"owner", "number out of range"}},
       R"({"owner":2E+999,"jobs":[],"limits":[1,1e309]})"},
  };
  for (const Case& c : cases) {
    std::vector<KeptField> kept;
    auto read = read_json_file<Registry>(c.text, &kept);
    ASSERT_TRUE(read) << c.text << ": " << read.error().to_string();
    std::vector<std::string> jobs, unread;
    for (const Job& job : read->jobs) jobs.push_back(job.id);
    for (const UnreadRecord& job : read->unread_jobs) unread.push_back(job.reason);
    EXPECT_EQ(jobs, c.jobs) << c.text;
    EXPECT_EQ(unread, c.unread) << c.text;
    EXPECT_EQ(kept, c.kept) << c.text;
    EXPECT_EQ(write_json_file(*read, Form::compact).value(), c.written) << c.text;
    auto plain = read_json<Registry>(c.text);
    ASSERT_FALSE(plain) << c.text;
    EXPECT_EQ(plain.error().message, "number out of range") << c.text;
  }
  // A list file alike; a parsed value is never out of range.
  auto list = read_record_list<Job>(R"([{"id": "a", "tries": 1e309}, {"id": -1e999}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->records.size(), 1u);
  EXPECT_EQ(list->set_aside, (std::vector<KeptField>{{"[0].tries", "number out of range"}}));
  ASSERT_EQ(list->unread.size(), 1u);
  EXPECT_EQ(list->unread[0].reason, "number out of range");
  EXPECT_EQ(write_record_list(*list, Form::compact).value(), R"([{"id":"a","tries":1e309},{"id":-1e999}])");
  EXPECT_EQ(parse("[1e309]").error().message, "number out of range");
}

}  // namespace
}  // namespace quarnel::core::json
