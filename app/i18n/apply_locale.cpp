/*
 * Switches the locale and announces a real change, leaving the generation alone when the same
 * language is chosen again.
 */
#include "app/i18n/apply_locale.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>

#include "app/i18n/language_choice.h"
#include "app/i18n/toolkit_translator.h"
#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

std::atomic<std::uint64_t> generation{0};  // 0: never changed

}  // namespace

core::Result<std::string, std::string> apply_locale(std::string_view code) {
  // Copied before the switch, as the comparison below needs the old code.
  const std::string before = current_locale();
  auto found = find_locale(code);
  if (!found) return core::fail(std::string(code));
  set_current_locale(*found);
  if (*found != before) {
    generation.fetch_add(1, std::memory_order_acq_rel);
    reload_toolkit_translations();
    if (auto* app = QCoreApplication::instance()) {
      // QApplication passes it on to every top-level window and their children.
      QEvent change(QEvent::LanguageChange);
      QCoreApplication::sendEvent(app, &change);
    }
  }
  return *found;
}

std::optional<std::uint64_t> locale_generation() {
  const std::uint64_t value = generation.load(std::memory_order_acquire);
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace quarnel::app
