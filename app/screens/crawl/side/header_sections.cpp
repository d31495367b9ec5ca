/*
 * Carries column widths between the definitions and a table header, in both directions, matching
 * them by index.
 */
#include "app/screens/crawl/side/header_sections.h"

#include <QHeaderView>
#include <cmath>

namespace quarnel::app::screens {

void apply_column_definitions(QHeaderView* header, const std::vector<ColumnDef>& defs) {
  // Stops at the shorter of the two, so surplus definitions or sections are left alone.
  for (std::size_t i = 0; i < defs.size() && static_cast<int>(i) < header->count(); ++i) {
    const int section = static_cast<int>(i);
    header->setSectionResizeMode(section, defs[i].resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    // A width of 84.5 becomes 85 pixels.
    header->resizeSection(section, static_cast<int>(std::lround(defs[i].width)));
  }
}

std::vector<float> section_widths(const QHeaderView* header) {
  std::vector<float> widths;
  for (int i = 0; i < header->count(); ++i) widths.push_back(static_cast<float>(header->sectionSize(i)));
  return widths;
}

}  // namespace quarnel::app::screens
