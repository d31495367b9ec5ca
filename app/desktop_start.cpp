#include "app/desktop_start.h"

#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/service/service_backend.h"
#include "app/i18n/language_choice.h"
#include "app/i18n/toolkit_translator.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/main_window.h"
#include "core/fs/open_file_limit.h"
#include "export/output_file.h"
#include "app/shot/screenshot_mode.h"
#include "core/result.h"

namespace quarnel::app {
namespace {

struct ErrorCell {
  std::mutex mutex;
  std::optional<std::string> text;
};
ErrorCell& error_cell() {
  static ErrorCell cell;
  return cell;
}

core::Result<BackendHandle, std::string> build_service_backend() {
  auto built = ServiceBackend::create();
  if (!built) return core::fail(std::move(built).error());
  return BackendHandle(std::move(*built));
}

}  // namespace

void prepare_translations() {
  static std::once_flag once;
  std::call_once(once, [] { register_translations(); });
  // No saved language is known yet: the main window repeats the choice with it.
  set_current_locale(read_language_override(std::nullopt));
}

bool selects_demo_backend(std::optional<std::string_view> value) {
  if (!value || value->size() != 4) return false;
  constexpr std::string_view kMock = "mock";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = (*value)[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kMock[i]) return false;
  }
  return true;
}

void set_startup_service_error(std::string message) {
  ErrorCell& cell = error_cell();
  std::lock_guard lock(cell.mutex);
  if (!cell.text) cell.text = std::move(message);
}

std::optional<std::string> startup_service_error() {
  ErrorCell& cell = error_cell();
  std::lock_guard lock(cell.mutex);
  return cell.text;
}

std::string service_fallback_line(std::string_view message) {
  return "quarnel: could not start the service (" + std::string(message) + "); falling back to demo data\n";
}

int desktop_main(int argc, char** argv) {
  (void)core::fs::raise_open_file_limit();
  prepare_translations();

  const bool screenshot = shot::unicode_env("QUARNEL_SCREENSHOT").has_value();
  BackendHandle backend;
  if (selects_demo_backend(shot::unicode_env("QUARNEL_BACKEND"))) {
    // Screenshots show the same dates on every run.
    backend = std::make_shared<demo::DemoBackend>(screenshot ? demo::fixed_demo_clock() : demo::system_demo_clock());
  } else if (auto built = build_service_backend()) {
    backend = std::move(*built);
  } else {
    std::fputs(service_fallback_line(built.error()).c_str(), stderr);
    set_startup_service_error(built.error());
    backend = std::make_shared<demo::DemoBackend>(screenshot ? demo::fixed_demo_clock() : demo::system_demo_clock());
  }

  QApplication application(argc, argv);
  register_toolkit_translations();
  // The pinned fonts: DejaVu Sans for Latin scripts, Noto CJK by fallback.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  if (screenshot) QApplication::setCursorFlashTime(0);  // a steady caret in every picture

  open_main_window(std::move(backend), startup_service_error().value_or(std::string()));
  const int code = QApplication::exec();
  // However the loop ended, no export's unfinished file stays behind.
  exporting::discard_unfinished_outputs();
  // The window has shut the backend down (crawl stopped, settings saved).
  // What its runtime still winds down is abandoned rather than raced by the
  // destruction of the program's globals.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace quarnel::app
