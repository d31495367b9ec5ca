// The desktop program's entry: the translations once, the first interface
// language, then the window. The main window and the backends join it as
// they are built; until then the program says so and stops.
#pragma once

namespace quarnel::app {

// Builds the translation store and chooses the first language (QUARNEL_LANG,
// else the system's languages, else English) before anything is shown.
void prepare_translations();

int desktop_main(int argc, char** argv);

}  // namespace quarnel::app
