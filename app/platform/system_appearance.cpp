/*
 * Answers light or dark from a replaceable source function, or from the application palette when
 * none is set. The mutex guards the stored function.
 */
#include "app/platform/system_appearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <mutex>
#include <utility>

namespace quarnel::app::platform {
namespace {

std::mutex source_mutex;
std::function<Appearance()>& source() {
  static std::function<Appearance()> f;
  return f;
}

Appearance from_platform_palette() {
  const QPalette palette = QGuiApplication::palette();
  // Equal lightness counts as light.
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
             ? Appearance::dark
             : Appearance::light;
}

}  // namespace

Appearance system_appearance() {
  std::function<Appearance()> f;
  {
    // Copy under the lock, call after releasing it: a source that sets a new source would
    // otherwise deadlock.
    std::lock_guard lock(source_mutex);
    f = source();
  }
  return f ? f() : from_platform_palette();
}

void set_system_appearance_source(std::function<Appearance()> f) {
  std::lock_guard lock(source_mutex);
  source() = std::move(f);
}

}  // namespace quarnel::app::platform
