/*
 * Ties the members of the failure and report records to their JSON keys. The report holds lists of
 * failure records, so the first description also shapes entries inside the second. Fields that may
 * be absent are marked as defaulted and are left out when they hold nothing.
 */
#include "mirror/events.h"

#include "core/json/path_codec.h"

namespace quarnel::core::json {

// A failure with only a URL and an error is written with just those two keys; one with status 404
// gains "status" and still has no "system_error". The unknown_keys member is not a field here: the
// JsonRecord specialization names it separately.
RecordDesc<mirror::FailureRecord> JsonRecord<mirror::FailureRecord>::describe() {
  using T = mirror::FailureRecord;
  // The cause's fields only where there is one: records and answers without
  // it read as they did.
  return RecordDesc<T>("FailureRecord",
                       {field<&T::url>("url"), field<&T::error>("error"),
                        field<&T::cause>("cause").defaulted().omit_when([](const T& r) { return !r.cause; }),
                        field<&T::status>("status").defaulted().omit_when([](const T& r) { return !r.status; }),
                        field<&T::system_error>("system_error").defaulted().omit_when([](const T& r) { return !r.system_error; }),
                        field<&T::content_saved>("content_saved").defaulted().omit_when([](const T& r) { return !r.content_saved; })});
}

RecordDesc<mirror::MirrorReport> JsonRecord<mirror::MirrorReport>::describe() {
  using T = mirror::MirrorReport;
  // The counters and `failures` have no omit rule, so a run without failures still writes its
  // zeros and an empty list, while `links_cut` and `start_skipped` vanish when empty. The path
  // members go through PathCodec, and root_index_path wraps it because a run may have no root
  // index.
  return RecordDesc<T>("MirrorReport",
                       {
                           field<&T::stop_reason>("stop_reason"),
                           field<&T::files_saved>("files_saved"),
                           field<&T::files_skipped>("files_skipped"),
                           field<&T::files_unchanged>("files_unchanged"),
                           field<&T::files_failed>("files_failed"),
                           field<&T::bytes_downloaded>("bytes_downloaded"),
                           field<&T::documents_converted>("documents_converted"),
                           field<&T::duration_secs>("duration_secs"),
                           field<&T::failures>("failures"),
                           field<&T::links_cut>("links_cut").defaulted().omit_when(
                               [](const T& r) { return r.links_cut.empty(); }),
                           field<&T::start_skipped>("start_skipped").defaulted().omit_when(
                               [](const T& r) { return r.start_skipped.empty(); }),
                           field<&T::output_dir, PathCodec>("output_dir"),
                           field<&T::root_index_path, OptionalCodec<PathCodec>>("root_index_path"),
                           field<&T::state_file, PathCodec>("state_file"),
                       });
}

}  // namespace quarnel::core::json
