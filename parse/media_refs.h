// Images, media, scripts, frames and hreflang alternates of a page: the
// ImageRef and HreflangRef records and their links.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/records/hreflang_ref.h"
#include "core/records/page_data.h"
#include "parse/link_collector.h"

namespace quarnel::parse {

// Candidate URLs of a srcset value, descriptors dropped.
std::vector<std::string> parse_srcset(std::string_view value);
// Trimmed; a long data: URI keeps only its first 64 bytes.
std::string stored_image_src(std::string_view source);

void extract_image(const GumboNode* img, core::PageData& page, LinkCollector& collector);
void extract_css_backgrounds(std::string_view style, const GumboNode* element,
                             core::PageData& page, LinkCollector& collector);
// video, audio, embed, track, source, object, iframe, frame, script with
// src, input of type image.
void extract_media(const GumboNode* element, LinkCollector& collector);

void record_hreflang(std::string_view lang, std::string_view raw_href, const GumboNode* element,
                     std::optional<std::string_view> rel, core::HreflangSource source,
                     core::PageData& page, LinkCollector& collector);

}  // namespace quarnel::parse
