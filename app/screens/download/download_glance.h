// The "At a glance" panel's sentences: what the current form would do if
// started now, in plain sentences of the current language, and the short
// byte-size text inside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/screens/download/download_form.h"
#include "mirror/options.h"

namespace quarnel::app::screens {

std::vector<std::string> glance_sentences(const mirror::MirrorOptions& options);
// What the form as read would do: the sentences of its options, or, while a
// number field does not read and the start would refuse, the one sentence
// that names every such field instead (never the default the reading fell
// back to).
std::vector<std::string> glance_sentences(const ReadDownloadForm& read);
// "%{n} bytes" below 1024, else "1.5 KB" / "1 MB" / "1024 GB": one decimal
// unless within 0.05 of a whole number.
std::string size_text(std::uint64_t bytes);

}  // namespace quarnel::app::screens
