/*
 * Reuses the carried segmentation only while it still describes the text; a fresh one is returned
 * without being kept.
 */
#include "core/text/carried_segmentation.h"

#include "core/text/text_segmentation.h"

namespace quarnel::core::text {

std::shared_ptr<const TextSegmentation> CarriedSegmentation::of(std::string_view text) const {
  if (segmentation_ && segmentation_->describes(text)) return segmentation_;
  return std::make_shared<const TextSegmentation>(segment_text(text));
}

}  // namespace quarnel::core::text
