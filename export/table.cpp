/*
 * Replays rows held in memory into a sink, stopping at its first error.
 */
#include "export/table.h"

namespace quarnel::exporting {

WriteStatus MemoryRows::for_each_row(const RowSink& sink) {
  for (const Row& row : rows_) {
    if (auto status = sink(row); !status) return status;
  }
  return {};
}

}  // namespace quarnel::exporting
