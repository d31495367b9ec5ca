// The lock a process holds on a schedule while it runs it: one file per
// schedule in the data directory, taken with flock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace quarnel::service {

// The tries of a lock that another program may hold for an instant, 1, 2,
// 4, ... 32 ms apart: some 60 ms in all.
inline constexpr int kBriefLockAttempts = 7;

// One lock file per schedule, named by a hash of its id so that any id
// makes a plain file name.
std::filesystem::path schedule_lock_path(const std::filesystem::path& data_dir, const std::string& id);

// The descriptor holding the schedule's lock; -1 when another process holds
// it; -2 when the lock cannot be used here (the run goes on without it).
int take_schedule_lock(const std::filesystem::path& data_dir, const std::string& id);

// The same, asked again kBriefLockAttempts times with `pause` between while
// another process holds it: a program recovering a run holds it only for
// the instant of its save.
int take_schedule_lock_soon(const std::filesystem::path& data_dir, const std::string& id,
                            const std::function<void(std::chrono::milliseconds)>& pause);

}  // namespace quarnel::service
