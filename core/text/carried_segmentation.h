// How a record carries the segmentation of one of its texts (see
// text_segmentation.h) from the step that made it to the steps that read
// it: shared and read-only, never stored, and no part of the record's value
// (records equal field by field are equal whether or not they carry one).
#pragma once

#include <memory>
#include <string_view>

namespace quarnel::core::text {

struct TextSegmentation;

class CarriedSegmentation {
 public:
  void carry(std::shared_ptr<const TextSegmentation> segmentation) { segmentation_ = std::move(segmentation); }
  void reset() { segmentation_.reset(); }
  bool empty() const { return segmentation_ == nullptr; }
  // The segmentation of `text`: the one carried when it is of this text
  // (the text may have changed since), else one made now.
  std::shared_ptr<const TextSegmentation> of(std::string_view text) const;

  friend bool operator==(const CarriedSegmentation&, const CarriedSegmentation&) { return true; }

 private:
  std::shared_ptr<const TextSegmentation> segmentation_;
};

}  // namespace quarnel::core::text
