// The notices text of a program linked without the generated one: the link
// probe whose run-time needs the notices are read from, and the benchmarks.
#include "app/screens/settings/about_texts.h"

namespace quarnel::app::screens {

const std::string& notices_text() {
  static const std::string text = "Quarnel - third-party software notices\r\n(not part of this build)\r\n";
  return text;
}

}  // namespace quarnel::app::screens
