/*
 * Checks the dictionaries from the embedded bytes up to single answers, and compares the
 * misspellings found with those of the hunspell program. The getters return process-wide objects
 * that tests in one process share, while the tests of loading itself call load_dictionary, which
 * builds a new checker each time.
 */
#include "analysis/site/english_dictionary.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/file_watch.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis {
namespace {

TEST(EnglishDictionary, IsCompiledInAndLoads) {
  EXPECT_TRUE(en_us_affix_text().starts_with("SET UTF-8"));
  // A lower bound catches an empty or badly cut text without tying the test to the exact size of a
  // word list.
  EXPECT_GT(en_us_word_list_text().size(), 100000u);
  const WordChecker* dictionary = english_dictionary();
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary, english_dictionary());  // built once
  EXPECT_TRUE(dictionary->accepts("house"));
  EXPECT_TRUE(dictionary->accepts("don't"));
  EXPECT_FALSE(dictionary->accepts("teh"));
}

// British pages are read with en_GB, pages of no region with either.
TEST(EnglishDictionary, BritishAndEitherDictionaries) {
  EXPECT_GT(en_gb_word_list_text().size(), 100000u);
  const WordChecker* us = english_dictionary();
  const WordChecker* gb = british_dictionary();
  const WordChecker* either = any_english_dictionary();
  ASSERT_NE(us, nullptr);
  ASSERT_NE(gb, nullptr);
  ASSERT_NE(either, nullptr);
  // Each dictionary rejects a word that the other accepts, so swapped texts would fail here. The
  // combined checker must take both words, which shows that it asks both dictionaries.
  EXPECT_FALSE(us->accepts("behaviour"));
  EXPECT_TRUE(gb->accepts("behaviour"));
  EXPECT_FALSE(gb->accepts("color"));
  EXPECT_TRUE(either->accepts("behaviour"));
  EXPECT_TRUE(either->accepts("color"));
  EXPECT_FALSE(either->accepts("teh"));
  SummaryContext context;
  add_spellers(context);
  ASSERT_TRUE(context.speller && context.british_speller && context.any_english_speller);
  // Compares addresses: the context must point to the shared checkers, not to newly loaded ones.
  EXPECT_EQ(context.british_speller->dictionary, gb);
  EXPECT_EQ(context.any_english_speller->dictionary, either);
}

TEST(EnglishDictionary, BrokenTextsDoNotLoad) {
  // Both texts are non-empty, so they pass the first check and fail only at the probe with a
  // common word. The empty pair below is refused before any file is made.
  auto broken = load_dictionary("SET UTF-8\n", "not a count\n");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the word list was not read");
  EXPECT_FALSE(load_dictionary("", ""));
}

// The dictionaries are read from the process's memory: no file or folder
// is made for them in the temporary folder, where one would stay for good
// after a process killed while it loads.
TEST(EnglishDictionary, LoadsWithoutAFileOnDisk) {
  quarnel::testing::TempDir tmp{"quarnel-dict-tmp"};
  // Written before the watch starts, so that its own creation is not among the events.
  const auto marker = tmp.write("marker", "");
  quarnel::testing::FileWatch watch(marker);
  ASSERT_TRUE(watch.watching());
  const char* was = std::getenv("TMPDIR");
  // Copied, because the pointer from getenv may no longer hold the old value once setenv has
  // changed the variable.
  const std::string kept = was ? was : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  // Calls the loader directly: a getter may have loaded its dictionary in an earlier test and
  // would then do no work to observe.
  auto loaded = load_dictionary(en_gb_affix_text(), en_gb_word_list_text());
  // The variable is put back before the first assertion on the result, since a failing ASSERT
  // leaves the test at once and later tests would inherit the changed folder.
  if (was) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE((*loaded)->accepts("behaviour"));
  // The events also show a file that was created and removed again; the listing below shows only
  // what was left behind.
  for (const std::string& event : watch.seen()) EXPECT_FALSE(event.starts_with("created ")) << event;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"marker"});
}

// The misspellings of texts beside `hunspell -l -d en_US` on the same
// texts. The texts hold only words the spelling check looks up (lower-case
// ASCII letters and apostrophes, 3 to 40 letters).
TEST(EnglishDictionary, AgreesWithHunspell) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("hunspell"), "hunspell",
                       quarnel::testing::apt_install("hunspell hunspell-en-us"));
  const std::vector<std::string> texts = {
      "the quick brown fox jumps over the lazy dog",
      "teh cat sat on teh mat and recieved a pakage",
      "it was the best of times it was the worst of times",
      "accomodation seperate definately occured neccessary",
      "don't won't shouldn't colour color theatre theater",
      "ipsum lorem dolor amet consectetur adipiscing elit",
      "running jumped happily unhappiness rethinking overrated",
  };
  quarnel::testing::TempDir dir("quarnel-spelling");
  std::string joined;
  // The line break keeps the last word of one text apart from the first word of the next.
  for (const auto& t : texts) joined += t + "\n";
  const auto file = dir.write("texts.txt", joined);
  auto run = quarnel::testing::run_program({"hunspell", "-l", "-d", "en_US", file.string()});
  ASSERT_TRUE(run) << run.error();
  ASSERT_EQ(run->exit_code, 0) << run->output;
  // Sets on both sides, because a word can be misspelt more than once, like "teh" in the second
  // text, and order does not matter here.
  std::set<std::string> theirs;
  std::istringstream lines(run->output);
  for (std::string word; std::getline(lines, word);) {
    if (!word.empty()) theirs.insert(word);
  }

  Speller speller{english_dictionary(), {}};
  ASSERT_NE(speller.dictionary, nullptr);
  std::set<std::string> ours;
  for (const auto& t : texts) {
    for (const auto& word : find_misspellings(speller, t, 100)) ours.insert(word);
  }
  EXPECT_EQ(ours, theirs);
  // Without this, two empty sets would also count as agreement.
  EXPECT_TRUE(ours.contains("teh"));
  EXPECT_TRUE(ours.contains("colour"));  // British spelling is not in en_US
}

}  // namespace
}  // namespace quarnel::analysis
