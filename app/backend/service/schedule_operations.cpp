// The scheduler screen's schedules: the table kept by the schedule mirror,
// switching, removing, adding from the form, and a run started at once.
#include "app/backend/service/schedule_form.h"
#include "app/backend/service/service_backend_impl.h"
#include "service/schedules/schedule.h"
#include "service/schedules/scheduler.h"

namespace quarnel::app {
namespace {

service::Awaitable<void> run_schedule(service::Service service, std::shared_ptr<service::DesktopBackendState> shared,
                                      std::string id) {
  auto started = co_await service::start_schedule_run(service, std::move(id), false);
  // The run itself is told by the service's schedule events.
  if (!started) shared->notices.push(true, service_error_text(started.error()));
}

}  // namespace

std::vector<service::ScheduleRow> ServiceBackend::list_schedules() {
  std::lock_guard lock(impl_->schedules_mutex);
  return impl_->schedules;
}

void ServiceBackend::set_schedule_enabled(const std::string& schedule_id, bool enabled) {
  if (auto done = impl_->service.set_schedule_enabled(schedule_id, enabled); !done) {
    impl_->push_notice(true, impl_->error_text(done.error()));
  }
  impl_->sync_schedules();
}

void ServiceBackend::remove_schedule(const std::string& schedule_id) {
  if (auto done = impl_->service.remove_schedule(schedule_id); !done) {
    impl_->push_notice(true, impl_->error_text(done.error()));
  }
  impl_->sync_schedules();
}

std::optional<std::string> ServiceBackend::run_schedule_now(const std::string& schedule_id) {
  impl_->spawn(run_schedule(impl_->service, impl_->shared, schedule_id));
  return std::nullopt;
}

std::optional<std::string> ServiceBackend::add_schedule(const NewSchedule& schedule) {
  core::CrawlConfig defaults;
  {
    std::lock_guard lock(impl_->gui_mutex);
    defaults = impl_->gui.default_config;
  }
  auto built = schedule_from_form(schedule, std::move(defaults), impl_->service.data_dir(), impl_->service.clock().now());
  if (!built) return std::move(built).error();
  auto added = impl_->service.add_schedule(std::move(*built));
  if (!added) return service_error_text(added.error());
  impl_->sync_schedules();
  return std::nullopt;
}

std::optional<std::string> ServiceBackend::edit_schedule(const std::string& schedule_id, const ScheduleEdit& edit) {
  auto stored = impl_->service.get_schedule(schedule_id);
  if (!stored) return service_error_text(stored.error());
  // The edit would make a path kept relative full from this window's folder,
  // which need not be the one it was typed in.
  if (auto kept = service::refuse_relative_schedule_paths(*stored); !kept) return service_error_text(kept.error());
  auto changed = edited_schedule(*stored, edit, impl_->service.data_dir(), impl_->service.clock().now());
  if (!changed) return std::move(changed).error();
  // Only what the form changed reaches the schedule as stored: another
  // program's change to it since this window read it stays.
  auto saved = impl_->service.edit_schedule(*stored, std::move(*changed));
  if (!saved) return service_error_text(saved.error());
  impl_->sync_schedules();
  return std::nullopt;
}

}  // namespace quarnel::app
