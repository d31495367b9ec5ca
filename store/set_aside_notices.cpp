/*
 * Keeps the latest notices in one process-wide queue and hands them to any number of readers.
 * Telling a notice logs it, appends it and advances a running number; a reader holds only the
 * number it has read up to, so reading takes nothing away from the others. One mutex guards the
 * queue and the number.
 */
#include "store/set_aside_notices.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

namespace quarnel::store {

namespace {

// The last notices told, and the number the next one gets.
struct Told {
  std::mutex mutex;
  std::deque<SetAsideNotice> kept;
  // Counts every notice told and doesn't fall when old ones leave `kept`.
  std::uint64_t next = 0;
};
// Never deleted, so it stays usable by code that runs while static objects are destroyed at exit.
Told& told() {
  static auto* told = new Told();
  return *told;
}

constexpr std::string_view kNotApplied = ": it is not applied to it and is kept as ";

}  // namespace

void add_set_aside_warnings(core::json::Object& answer, const std::vector<SetAsideNotice>& notices) {
  core::json::Array warnings;
  // A "warnings" that is not an array is replaced. With no notices the answer still gets an array,
  // if an empty one.
  if (const core::json::Value* before = answer.find("warnings"); before && before->is_array()) {
    warnings = before->as_array();
  }
  for (const SetAsideNotice& notice : notices) warnings.push_back(core::json::Value(notice.sentence()));
  answer.insert_or_assign("warnings", core::json::Value(std::move(warnings)));
}

std::string SetAsideNotice::sentence() const {
  switch (kind) {
    case SetAsideKind::another_crawls_log:
      return file.string() + " was the write-ahead log of another crawl than " + crawl.string() +
             std::string(kNotApplied) + kept.string();
    case SetAsideKind::another_states_log:
      return file.string() + " was written on another state of " + crawl.string() +
             " than the file there now (an older copy put back in its place, say)" + std::string(kNotApplied) +
             kept.string();
    case SetAsideKind::untied_log:
      return file.string() + " is tied to " + crawl.string() +
             " by nothing (its run lock file is gone, or was made before this log)" + std::string(kNotApplied) +
             kept.string();
    case SetAsideKind::another_crawls_store:
      return file.string() + " is the plug-in store of another crawl than " + crawl.string() + ": it is kept as " +
             kept.string() + ", and the crawl gets a store of its own";
  }
  // Reached only by a value outside the enumerators, as each case returns.
  return file.string() + " is kept as " + kept.string();
}

void tell_set_aside(SetAsideNotice notice) {
  if (const auto own = spdlog::get(std::string(kSetAsideLog))) {
    own->warn("{}", notice.sentence());
  } else {
    spdlog::warn("{}", notice.sentence());
  }
  Told& t = told();
  std::lock_guard lock(t.mutex);
  // Moved only now, as the log lines above still read it; they also run before the lock is taken,
  // so slow logging holds up no reader.
  t.kept.push_back(std::move(notice));
  if (t.kept.size() > kKeptSetAsideNotices) t.kept.pop_front();
  ++t.next;
}

SetAsideNotices::SetAsideNotices() {
  Told& t = told();
  std::lock_guard lock(t.mutex);
  next_ = t.next;
}

std::vector<SetAsideNotice> SetAsideNotices::take() {
  Told& t = told();
  std::lock_guard lock(t.mutex);
  // kept.front() is notice number t.next - kept.size().
  const std::uint64_t unread = std::min<std::uint64_t>(t.next - next_, t.kept.size());
  // With next_ at 1, t.next at 61 and 50 kept, 60 are unread but 50 are copied: numbers 11 to 60.
  std::vector<SetAsideNotice> out(t.kept.end() - static_cast<std::ptrdiff_t>(unread), t.kept.end());
  next_ = t.next;
  return out;
}

}  // namespace quarnel::store
