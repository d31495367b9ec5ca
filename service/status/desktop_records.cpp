/*
 * Carries notices and finished jobs to the window: tasks push under a mutex, and take_all empties
 * a queue under the same lock, so no entry is handed out twice or lost between copying and
 * clearing.
 */
#include "service/status/desktop_records.h"

namespace quarnel::service {

void NoticeQueue::push(bool error, std::string text) {
  std::lock_guard lock(mutex_);
  // With 49 waiting the new notice still goes in as the fiftieth; the next is dropped and the
  // older ones stay.
  if (notices_.size() >= kMaxWaitingNotices) return;
  notices_.push_back({error, std::move(text)});
}

void NoticeQueue::push_warning(std::string text) {
  std::lock_guard lock(mutex_);
  if (notices_.size() >= kMaxWaitingNotices) return;
  notices_.push_back({false, std::move(text), true});
}

void NoticeQueue::push_record(NoticeKind kind, std::string subject, std::optional<ServiceError> cause) {
  std::lock_guard lock(mutex_);
  if (notices_.size() >= kMaxWaitingNotices) return;
  Notice notice;
  notice.error = cause.has_value();
  notice.kind = kind;
  notice.subject = std::move(subject);
  notice.cause = std::move(cause);
  notices_.push_back(std::move(notice));
}

std::vector<Notice> NoticeQueue::take_all() {
  std::lock_guard lock(mutex_);
  std::vector<Notice> out(notices_.begin(), notices_.end());
  notices_.clear();
  return out;
}

std::size_t NoticeQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return notices_.size();
}

// Has no limit of its own, but its entries count towards the limit of push_bounded, since both
// fill jobs_.
void FinishedJobs::push(FinishedJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

void FinishedJobs::push_bounded(FinishedJob job) {
  std::lock_guard lock(mutex_);
  if (jobs_.size() >= kMaxWaitingNotices) return;
  jobs_.push_back(std::move(job));
}

std::vector<FinishedJob> FinishedJobs::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(jobs_, {});
}

}  // namespace quarnel::service
