#include "core/fs/record_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/fs/record_file_testing.h"
#include "core/json/json.h"
#include "testing/temp_dir.h"

namespace quarnel::core::fs {
namespace {

namespace stdfs = std::filesystem;

std::string slurp(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A reader of JSON arrays: the parser's message for anything else.
std::optional<std::string> read_array(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return parsed.error().to_string();
  if (!parsed->is_array()) return std::string("not an array");
  return std::nullopt;
}

TEST(RecordFile, WhatAReadFindsAndLeaves) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file; "<folder>": a folder
    bool found;
    std::optional<std::string> reason;  // the file was moved aside for this
    std::optional<std::string> error;   // the read failed with this
  };
  const Case cases[] = {
      {"missing", std::nullopt, false, std::nullopt, std::nullopt},
      {"valid", "[1, 2]", true, std::nullopt, std::nullopt},
      {"cut short", "[1, 2", false, "EOF while parsing a list at line 1 column 5", std::nullopt},
      {"empty", "", false, "EOF while parsing a value at line 1 column 0", std::nullopt},
      {"not the document", "{}", false, "not an array", std::nullopt},
      {"not UTF-8", "[\"\xff\"]", false, "stream did not contain valid UTF-8", std::nullopt},
      {"a folder", "<folder>", false, std::nullopt, " is a folder, not a file"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const stdfs::path file = dir / "jobs.json";
    if (c.text && *c.text == "<folder>") {
      stdfs::create_directories(file / "inside");
    } else if (c.text) {
      put(file, *c.text);
    }
    if (c.reason) {
      // Left in place, the file stays as it was and the reason comes back.
      auto left = read_record_file(file, read_array, LockHeld::no, RefusedFile::leave);
      ASSERT_TRUE(left) << c.name << ": " << left.error().message;
      EXPECT_TRUE(left->found && left->set_aside.empty()) << c.name;
      EXPECT_EQ(left->refused, c.reason) << c.name;
      EXPECT_EQ(slurp(file), *c.text) << c.name;
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"jobs.json"}) << c.name;
    }
    auto read = read_record_file(file, read_array);
    if (c.error) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().message, file.string() + *c.error) << c.name;
      EXPECT_TRUE(stdfs::is_directory(file / "inside")) << c.name;
      continue;
    }
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_EQ(read->found, c.found) << c.name;
    if (c.reason) {
      EXPECT_EQ(read->set_aside,
                std::vector<std::string>{file.string() + " is invalid (" + *c.reason + "); kept as jobs.json.broken"})
          << c.name;
      EXPECT_FALSE(stdfs::exists(file)) << c.name;
      EXPECT_EQ(slurp(dir / "jobs.json.broken"), *c.text) << c.name;
      // The lock taken for the move stays; nothing else is made.
      EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"jobs.json.broken", "jobs.lock"})) << c.name;
    } else {
      EXPECT_TRUE(read->set_aside.empty()) << c.name;
      EXPECT_EQ(stdfs::exists(file), c.text.has_value()) << c.name;
    }
  }
}

// A FIFO or a device, named or behind a link, is refused at once: its read
// would wait for a writer (or never end), and it is never moved aside.
TEST(RecordFile, AFifoOrADeviceIsRefusedWithoutWaiting) {
  testing::TempDir dir;
  const stdfs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  stdfs::create_symlink(fifo, dir / "linked.json");
  stdfs::create_symlink("/dev/null", dir / "null.json");
  for (const char* name : {"pipe", "linked.json", "null.json"}) {
    const stdfs::path file = dir / name;
    auto reading = std::async(std::launch::async, [&] { return read_record_file(file, read_array); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << name << ": the read waits for a writer";
      // Writers that come and go let each open and read end.
      while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
    }
    auto read = reading.get();
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().message, file.string() + " is not a regular file (a device or a FIFO)") << name;
    EXPECT_TRUE(stdfs::is_symlink(file) || stdfs::is_fifo(file)) << name;
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"linked.json", "null.json", "pipe"}));
}

// A file that does not read but was changed just now may be an edit made
// in place, cut to nothing and not yet written again: it is read once more
// after a pause before it is moved aside, and an edit finished meanwhile is
// read, in its place. One changed long ago is moved aside at once.
TEST(RecordFile, AFileChangedJustNowIsReadAgainBeforeItIsMovedAside) {
  struct Case {
    const char* name;
    bool changed_long_ago;
    bool finished_meanwhile;  // the edit is written during the pause
    int pauses;
    bool moved_aside;
  };
  const Case cases[] = {
      {"an edit finished meanwhile", false, true, 1, false},
      {"a file left cut short", false, false, 1, true},
      {"a file cut short long ago", true, false, 0, true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const stdfs::path file = dir / "list.json";
    std::ofstream editor(file, std::ios::binary);
    editor << "[1, 2" << std::flush;
    if (c.changed_long_ago) {
      stdfs::last_write_time(file, stdfs::last_write_time(file) - std::chrono::minutes(10));
    }
    int pauses = 0;
    set_set_aside_grace_wait_for_testing([&](std::chrono::nanoseconds left) {
      ++pauses;
      EXPECT_GT(left.count(), 0) << c.name;
      EXPECT_LE(left, std::chrono::seconds(1)) << c.name;
      if (c.finished_meanwhile) editor << ", 3]" << std::flush;
    });
    auto read = read_record_file(file, read_array);
    set_set_aside_grace_wait_for_testing(nullptr);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(pauses, c.pauses) << c.name;
    EXPECT_EQ(read->found, !c.moved_aside) << c.name;
    EXPECT_EQ(read->set_aside.size(), c.moved_aside ? 1u : 0u) << c.name;
    // The editor's later writes land in the file it edits.
    editor << " " << std::flush;
    const std::string expected = c.finished_meanwhile ? "[1, 2, 3] " : "[1, 2 ";
    EXPECT_EQ(slurp(c.moved_aside ? broken_path(file) : file), expected) << c.name;
  }
}

// The newest copy has the plain name, the older ones move on to the first
// free number, and a number taken (by hand, or by another process) is
// never written over.
TEST(RecordFile, NoCopyMovedAsideIsEverReplaced) {
  testing::TempDir dir;
  const stdfs::path file = dir / "state.json";
  put(dir / "state.json.broken.1", "taken before");
  for (const char* text : {"first", "second", "third"}) {
    put(file, text);
    auto read = read_record_file(file, read_array);
    ASSERT_TRUE(read) << read.error().message;
  }
  EXPECT_EQ(slurp(dir / "state.json.broken"), "third");
  EXPECT_EQ(slurp(dir / "state.json.broken.1"), "taken before");
  EXPECT_EQ(slurp(dir / "state.json.broken.2"), "first");
  EXPECT_EQ(slurp(dir / "state.json.broken.3"), "second");
}

// A file already moved aside by another process (two programs judging one
// file at once) is missing for the second move, which then shifts nothing:
// the copy the first one told of stays under the name it told.
TEST(RecordFile, AMoveOfAFileAlreadyGoneShiftsNothing) {
  testing::TempDir dir;
  const stdfs::path file = dir / "a-wal";
  put(dir / "a-wal.foreign", "moved by the other");
  auto gone = move_aside(file, ".foreign");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a-wal.foreign"});

  put(file, "this one");
  auto moved = move_aside(file, ".foreign");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(*moved, dir / "a-wal.foreign");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a-wal.foreign", "a-wal.foreign.1"}));
  EXPECT_EQ(slurp(dir / "a-wal.foreign"), "this one");
  EXPECT_EQ(slurp(dir / "a-wal.foreign.1"), "moved by the other");
}

// A change never saves over what it could not read: the file stays and the
// change does not run.
TEST(RecordFile, AChangeStopsAtAFileItCannotRead) {
  testing::TempDir dir;
  const stdfs::path file = dir / "list.json";
  stdfs::create_directories(file / "inside");
  bool ran = false;
  auto changed = update_record_file(file, 0600, read_array, [&](const RecordFileRead&) {
    ran = true;
    return Result<std::optional<std::string>, CoreError>(std::optional<std::string>("[]"));
  });
  ASSERT_FALSE(changed);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(stdfs::is_directory(file / "inside"));
}

// Two processes appending to one list, each a read-change-write under the
// lock: every entry of both is there at the end, and the file is private.
TEST(RecordFile, TheChangesOfTwoProcessesAllStay) {
  testing::TempDir dir;
  const stdfs::path file = dir / "list.json";
  constexpr int kChanges = 80;
  auto append = [&](const std::string& tag) {
    for (int i = 0; i < kChanges; ++i) {
      std::optional<json::Array> items;
      auto done = update_record_file(
          file, 0600,
          [&](std::string_view text) -> std::optional<std::string> {
            auto parsed = json::parse(text);
            if (!parsed || !parsed->is_array()) return std::string("not an array");
            items = parsed->as_array();
            return std::nullopt;
          },
          [&](const RecordFileRead&) -> Result<std::optional<std::string>, CoreError> {
            json::Array list = items ? std::move(*items) : json::Array();
            list.emplace_back(tag + std::to_string(i));
            return std::optional<std::string>(json::serialize(json::Value(std::move(list))));
          });
      if (!done) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  for (const char* tag : {"a", "b"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(append(tag) ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto parsed = json::parse(slurp(file));
  ASSERT_TRUE(parsed && parsed->is_array());
  EXPECT_EQ(parsed->as_array().size(), 2u * kChanges);
  EXPECT_EQ(stdfs::status(file).permissions(), stdfs::perms::owner_read | stdfs::perms::owner_write);
  auto stamp = file_stamp(file);
  ASSERT_TRUE(stamp);
  put(dir / "other.json", "[]");
  stdfs::rename(dir / "other.json", file);
  EXPECT_NE(file_stamp(file), stamp) << "a replaced file reads as another version";
}

// A holder that keeps the lock (stopped, or stuck in a long step) holds up
// a change only so long: the wait ends with an error naming the lock file,
// and the change is not made without the lock. Once the holder lets go the
// next change goes through.
TEST(RecordFile, AWaitForTheLockHasAnEnd) {
  quarnel::testing::TempDir dir;
  const stdfs::path file = dir / "jobs.json";
  put(file, "[1]");
  auto held = lock_record_file(file);
  ASSERT_TRUE(held);
  const std::chrono::milliseconds wait{60};
  auto timed_out = lock_record_file(file, wait);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(lock_timed_out(timed_out.error()));
  EXPECT_EQ(timed_out.error().message,
            (dir / "jobs.lock").string() + ": another program has held this lock for 60 ms; nothing was changed");
  bool changed = false;
  auto refused = update_record_file(
      file, 0600, read_array,
      [&](const RecordFileRead&) -> Result<std::optional<std::string>, CoreError> {
        changed = true;
        return std::optional<std::string>("[2]");
      },
      RefusedFile::move_aside, wait);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(lock_timed_out(refused.error()));
  EXPECT_FALSE(changed);
  EXPECT_EQ(slurp(file), "[1]");
  { auto let_go = std::move(*held); }
  auto done = update_record_file(file, 0600, read_array,
                                 [](const RecordFileRead&) -> Result<std::optional<std::string>, CoreError> {
                                   return std::optional<std::string>("[2]");
                                 },
                                 RefusedFile::move_aside, wait);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(slurp(file), "[2]");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"jobs.json", "jobs.lock"}));
}

}  // namespace
}  // namespace quarnel::core::fs
