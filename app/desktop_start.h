// The desktop program's entry: the translations once, the first interface
// language, the backend (the service's, or the demo data when it cannot
// start or QUARNEL_BACKEND asks for it), then the window and its event loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app {

// Builds the translation store and chooses the first language (QUARNEL_LANG,
// else the system's languages, else English) before anything is shown.
void prepare_translations();

// True for exactly four characters that spell "mock" in any letter case.
bool selects_demo_backend(std::optional<std::string_view> value);

// Why the program shows demo data; set once, a second text is dropped.
void set_startup_service_error(std::string message);
std::optional<std::string> startup_service_error();

// The standard-error line of the fallback to the demo data.
std::string service_fallback_line(std::string_view message);

int desktop_main(int argc, char** argv);

}  // namespace quarnel::app
