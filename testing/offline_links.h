// Whether a saved copy of a site browses offline: each link of each saved
// page and style sheet must reach a saved file, or stay an absolute URL.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::testing {

// The href and src values of a page, in document order.
std::vector<std::string> page_links(std::string_view html);

// "file -> link" for every link below `root` that a browser opening the
// files cannot follow: not empty, not a fragment, not absolute (a scheme
// such as http:, mailto: or data:), and naming no existing file once its
// query and fragment are dropped and its %XX escapes decoded. Pages are
// .html and .htm files, style sheets .css files (their url() values);
// httrack's hts-cache folder is left out.
std::vector<std::string> dangling_offline_links(const std::filesystem::path& root);

}  // namespace quarnel::testing
