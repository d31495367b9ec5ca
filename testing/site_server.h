// A generated site (testing/site_generator.h) served by nginx on loopback
// with the site's own configuration, its redirects included: the server of
// the whole-site benchmarks and of `make demo`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"
#include "testing/external_server.h"
#include "testing/site_generator.h"

namespace quarnel::testing {

struct SiteServer {
  std::unique_ptr<ExternalServer> server;
  std::filesystem::path access_log;  // empty unless asked for
};

// Fails when nginx is not installed or does not come up; retries on fresh
// ports, since nginx binds the port itself and can lose a race for it.
core::Result<SiteServer, std::string> start_site_server(const SiteManifest& site,
                                                        bool access_log = false);

}  // namespace quarnel::testing
