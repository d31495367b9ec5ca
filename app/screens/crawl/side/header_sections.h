// A table header sized from the width model's column definitions, and its
// widths read back after a drag. The header reports every width it is
// given through `sectionResized`: a caller that stores drags from that
// signal ignores it while `apply_column_definitions` runs.
#pragma once

#include <vector>

#include "app/screens/crawl/side/side_widths.h"

class QHeaderView;

namespace quarnel::app::screens {

// Each section takes its definition's width, rounded to a whole pixel; a
// column that is not resizable cannot be dragged.
void apply_column_definitions(QHeaderView* header, const std::vector<ColumnDef>& defs);
// The widths of the header's sections, in order.
std::vector<float> section_widths(const QHeaderView* header);

}  // namespace quarnel::app::screens
