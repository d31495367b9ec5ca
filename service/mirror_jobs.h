// The mirror jobs the service keeps from mirrors.json. The service reads only
// a job's id and status; the rest of each record is carried as it was stored
// until the mirror job layer owns the record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::service {

enum class MirrorJobStatus : std::uint8_t { running, completed, cancelled, failed, interrupted };

struct MirrorJob {
  std::string id;
  MirrorJobStatus status = MirrorJobStatus::running;
  core::json::Object record;  // the whole stored object, status included
  friend bool operator==(const MirrorJob&, const MirrorJob&) = default;
};

// The engine event of a running mirror job, carried unread.
struct MirrorEvent {
  core::json::Value value;
  friend bool operator==(const MirrorEvent&, const MirrorEvent&) = default;
};

// An array of job objects; a status that is not one of the five names
// (exactly, case-sensitive) makes the whole text invalid.
core::Result<std::vector<MirrorJob>, std::string> read_mirror_jobs(std::string_view text);

// What opening does with the jobs of a process that is gone.
void mark_running_jobs_interrupted(std::vector<MirrorJob>& jobs);

}  // namespace quarnel::service

namespace quarnel::core::json {
template <>
struct JsonEnum<service::MirrorJobStatus> {
  static constexpr std::array<std::string_view, 5> names = {"running", "completed", "cancelled",
                                                            "failed", "interrupted"};
};
}  // namespace quarnel::core::json
