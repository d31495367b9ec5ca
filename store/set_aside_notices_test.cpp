#include "store/set_aside_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::store {
namespace {

SetAsideNotice numbered(std::size_t n) {
  return SetAsideNotice{SetAsideKind::untied_log, "c.quarnel-wal", "c.quarnel", "c.quarnel-wal.foreign." + std::to_string(n)};
}

std::vector<std::string> kept_names(const std::vector<SetAsideNotice>& notices) {
  std::vector<std::string> out;
  for (const SetAsideNotice& notice : notices) out.push_back(notice.kept.string());
  return out;
}

// Every user of the program (each MCP session, the window) is told each
// notice once, whichever asks first; what nobody asks for is kept only as
// the last few.
TEST(SetAsideNotices, EachReaderIsToldEveryNoticeOnceAndOnlyTheLastAreKept) {
  SetAsideNotices first;
  SetAsideNotices second;
  tell_set_aside(numbered(0));
  EXPECT_EQ(kept_names(second.take()), std::vector<std::string>{"c.quarnel-wal.foreign.0"});
  EXPECT_EQ(kept_names(first.take()), std::vector<std::string>{"c.quarnel-wal.foreign.0"});
  EXPECT_TRUE(first.take().empty());
  SetAsideNotices late;
  for (std::size_t n = 1; n <= kKeptSetAsideNotices + 10; ++n) tell_set_aside(numbered(n));
  const std::vector<std::string> told = kept_names(late.take());
  ASSERT_EQ(told.size(), kKeptSetAsideNotices);
  EXPECT_EQ(told.front(), "c.quarnel-wal.foreign.11");
  EXPECT_EQ(told.back(), "c.quarnel-wal.foreign." + std::to_string(kKeptSetAsideNotices + 10));
  tell_set_aside(numbered(0));
  EXPECT_EQ(late.take().size(), 1u);
  const std::vector<std::string> behind = kept_names(second.take());
  ASSERT_EQ(behind.size(), kKeptSetAsideNotices);
  EXPECT_EQ(behind.back(), "c.quarnel-wal.foreign.0");
}

// Each kind is told as what it is: a log of another crawl, of another state
// of the file, tied to it by nothing, or another crawl's store.
TEST(SetAsideNotices, EachKindIsToldAsWhatItIs) {
  const struct {
    SetAsideKind kind;
    const char* said;
  } cases[] = {
      {SetAsideKind::another_crawls_log, "f was the write-ahead log of another crawl than c: it is not applied to it and is kept as k"},
      {SetAsideKind::another_states_log, "f was written on another state of c than the file there now"},
      {SetAsideKind::untied_log, "f is tied to c by nothing"},
      {SetAsideKind::another_crawls_store, "f is the plug-in store of another crawl than c: it is kept as k, and the crawl gets a store of its own"},
  };
  for (const auto& c : cases) {
    const std::string sentence = SetAsideNotice{c.kind, "f", "c", "k"}.sentence();
    EXPECT_TRUE(sentence.starts_with(c.said)) << sentence;
    EXPECT_TRUE(sentence.find("kept as k") != std::string::npos) << sentence;
  }
}

}  // namespace
}  // namespace quarnel::store
