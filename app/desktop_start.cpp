#include "app/desktop_start.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "app/i18n/language_choice.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {

void prepare_translations() {
  static std::once_flag once;
  std::call_once(once, [] { register_translations(); });
  // No saved language is known yet: the main window repeats the choice with it.
  set_current_locale(read_language_override(std::nullopt));
}

int desktop_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  prepare_translations();
  std::fputs("quarnel: the desktop window is not available yet\n", stderr);
  return 1;
}

}  // namespace quarnel::app
