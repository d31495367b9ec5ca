#include "service/crawls/crawl_records.h"

#include "core/json/path_codec.h"
#include "core/records/time_json.h"

namespace quarnel::core::json {

RecordDesc<service::CrawlSummary> JsonRecord<service::CrawlSummary>::describe() {
  using S = service::CrawlSummary;
  return {"StoredCrawl",
          {field<&S::crawl_id>("id"), field<&S::name>("name"), field<&S::path, PathCodec>("path"),
           field<&S::start_url>("start_url"), field<&S::created, UtcTimeCodec>("created"),
           field<&S::pages>("pages"), field<&S::state>("state"), field<&S::size_bytes>("size_bytes"),
           field<&S::open>("open"), field<&S::elapsed_secs>("elapsed_secs"),
           field<&S::health_score>("health"),
           // Only a crawl that reached no page has one.
           field<&S::start_problem>("start_problem").omit_when([](const S& s) { return !s.start_problem; })}};
}

RecordDesc<service::UrlPage> JsonRecord<service::UrlPage>::describe() {
  using P = service::UrlPage;
  return {"UrlPage",
          {field<&P::rows>("rows"), field<&P::total>("total"), field<&P::offset>("offset"),
           field<&P::limit>("limit")}};
}

}  // namespace quarnel::core::json
