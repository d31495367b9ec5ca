// Page records for the tests of the rules and the per-page records: a
// crawled internal HTML page that answered 200, to be edited by each case.
#pragma once

#include <string>

#include "core/records/page_record.h"

namespace quarnel::analysis::testing {

inline core::PageRecord html_page(std::string url = "https://example.com/a") {
  core::PageRecord page;
  page.url = url;
  page.is_internal = true;
  page.resource_type = core::ResourceType::html;
  page.fetch.url = url;
  page.fetch.final_url = url;
  page.fetch.status = 200;
  page.fetch.content_type = "text/html; charset=utf-8";
  page.data = core::PageData{};
  page.data->has_head = true;
  page.data->head_count = 1;
  page.data->body_count = 1;
  return page;
}

inline core::PageRecord resource(std::string url, core::ResourceType type,
                                 std::uint16_t status = 200) {
  core::PageRecord page;
  page.url = url;
  page.is_internal = true;
  page.resource_type = type;
  page.fetch.url = url;
  page.fetch.final_url = url;
  page.fetch.status = status;
  return page;
}

inline core::RedirectHop hop(std::string url, std::uint16_t status, std::string location) {
  return core::RedirectHop{std::move(url), status, std::move(location)};
}

}  // namespace quarnel::analysis::testing
