// Dormant crawls: open crawls kept only while used (CrawlKeeping), let go
// once idle so that a long-lived program (an MCP server, `serve` with its
// schedules) holds no more than a few crawls whatever number it ran. A
// dormant crawl keeps its id and its file's path, nothing of its memory;
// the next lookup of the id opens the file again under the same id, with
// the figures and the error of its last run.
//
// Letting go and opening again take the service's dormancy mutex, so a
// crawl is never opened again while its files are still being closed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "service/crawls/crawl_records.h"
#include "store/file_identity.h"
#include "service/service.h"

namespace quarnel::service {

// The idle crawls kept while used that stay open past their use: the one
// used last, so a caller working through one crawl does not have it opened
// again at every call.
inline constexpr std::size_t kIdleCrawlsLeftOpen = 1;

// What the registry keeps of a crawl it let go.
struct DormantCrawl {
  std::filesystem::path path;
  // The file the path named when the crawl was let go: another file put
  // under the name since is not this crawl's to open again.
  std::optional<store::FileIdentity> identity;
  std::optional<CrawlProgress> last_run_progress;
  std::optional<std::string> last_error;
};

// The crawl of the id when it is in memory, its use counted; none else.
std::shared_ptr<OpenCrawl> resident_crawl(Service::Inner& inner, const std::string& id);

// Blocking: the crawl (not yet registered) over an open crawl file, with its
// plug-in store opened beside it; on failure the file is closed.
ServiceResult<std::shared_ptr<OpenCrawl>> build_open_crawl(PluginHost& plugins, const std::filesystem::path& path,
                                                           std::shared_ptr<store::CrawlFile> file);

// Blocking: the dormant crawl of the id opened again under that id, or the
// crawl already back in memory. Not found (the not-open message) when no
// crawl of the id is open, or its file has gone meanwhile.
ServiceResult<std::shared_ptr<OpenCrawl>> wake_dormant_crawl(const Service& service, const std::string& id);

// Blocking, by the crawl's last holder: closes what the crawl holds open,
// its engine first, so that the crawl file's connections close here with
// its buffer written out; the plug-in columns are written, the side files
// of a file deleted meanwhile removed, and the run lock let go.
void close_crawl_files(std::shared_ptr<OpenCrawl> crawl);

// Blocking: takes a dormant crawl out of the registry for good (a close of
// it); its file's path, none when the id is not dormant.
std::optional<std::filesystem::path> forget_dormant_crawl(Service::Inner& inner, const std::string& id);

}  // namespace quarnel::service
