/*
 * Starts nginx on a generated site, building a new scratch folder, port and configuration for each
 * attempt. The folder is handed to the launched server together with the command line, and the
 * last launch error is returned once three attempts have failed.
 */
#include "testing/site_server.h"

#include <unistd.h>

#include "testing/free_port.h"

namespace quarnel::testing {

core::Result<SiteServer, std::string> start_site_server(const SiteManifest& site, bool access_log) {
  auto nginx = find_program("nginx");
  if (!nginx) return core::fail(std::string("nginx is not installed"));
  std::string last_error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto dir = std::make_unique<TempDir>("quarnel-site-nginx");
    const uint16_t port = free_port();
    // A copy, so the paths built from it stay valid after dir is moved into launch.
    const std::filesystem::path scratch = dir->path();
    const std::filesystem::path log = access_log ? scratch / "access.log" : std::filesystem::path();
    std::string config = nginx_config(site, port, scratch);
    const std::string off = "access_log off;";
    // Logging is switched on by rewriting the directive that nginx_config emits, so the text
    // searched for must match its output exactly.
    if (auto at = config.find(off); access_log && at != std::string::npos) {
      config.replace(at, off.size(), "access_log " + log.string() + ";");
    }
    // As root, workers would run as nobody and could not read the private temp folder.
    if (geteuid() == 0) config = "user root;\n" + config;
    dir->write("nginx.conf", config);
    // -p sets the prefix for relative paths, and -e sends errors to the scratch folder even before
    // the configuration is read.
    std::vector<std::string> argv = {nginx->string(), "-p", scratch.string(), "-c",
                                     (scratch / "nginx.conf").string(), "-e",
                                     (scratch / "error.log").string()};
    auto started = ExternalServer::launch(std::move(dir), std::move(argv), port);
    if (started) return SiteServer{std::move(*started), log};
    last_error = started.error();
  }
  return core::fail(last_error);
}

}  // namespace quarnel::testing
