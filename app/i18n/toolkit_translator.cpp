/*
 * Answers Qt's requests for its own interface texts through one QTranslator that stays installed
 * while locales change. A request is looked up by context and source text; a hit is answered from
 * the program's tables, and a miss, or a text still equal to the English, from the Qt catalogue of
 * the locale. The locale is read on each request, but the catalogue is replaced only by a reload,
 * so a change of locale has to be followed by one. Requests and reloads share the catalogue
 * pointer under a mutex.
 */
#include "app/i18n/toolkit_translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

// Context and source are compared byte for byte, with the "&" of the access key: "Copy" does not
// match "&Copy".
struct Mapping {
  std::string_view context;
  std::string_view source;
  std::string_view key;
};

// The texts Qt 6 asks for, by its context and English source text.
constexpr std::array kMappings = {
    Mapping{"QLineEdit", "Cu&t", "gui.Input.Cut"},
    Mapping{"QLineEdit", "&Copy", "gui.Input.Copy"},
    Mapping{"QLineEdit", "&Paste", "gui.Input.Paste"},
    Mapping{"QLineEdit", "Select All", "gui.Input.Select All"},
    Mapping{"QWidgetTextControl", "Cu&t", "gui.Input.Cut"},
    Mapping{"QWidgetTextControl", "&Copy", "gui.Input.Copy"},
    Mapping{"QWidgetTextControl", "&Paste", "gui.Input.Paste"},
    Mapping{"QWidgetTextControl", "Select All", "gui.Input.Select All"},
    Mapping{"QAbstractSpinBox", "&Step up", "gui.Input.Increment"},
    Mapping{"QAbstractSpinBox", "Step &down", "gui.Input.Decrement"},
    Mapping{"QPlatformTheme", "OK", "gui.Dialog.ok"},
    Mapping{"QPlatformTheme", "Cancel", "gui.Dialog.cancel"},
};

bool is_pseudo(std::string_view locale) { return locale.starts_with("xx"); }

class ToolkitTranslator : public QTranslator {
 public:
  // The base class would answer true, because no catalogue is loaded into this object itself.
  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    if (context == nullptr || source == nullptr) return {};
    const auto key = toolkit_key(context, source);
    const std::string locale = current_locale();
    if (key) {
      const Text ours = app::translate(*key);
      if (locale == "en" || is_pseudo(locale)) return QString::fromUtf8(ours.view());
      // Until the locale translates it, Debian's translation of Qt beats English.
      const auto english = resolve_locale("en", *key);
      // Equal texts count as untranslated. A translation that happens to be spelt like the English
      // therefore also asks the catalogue first and is used when that has nothing.
      if (!english || ours.view() != *english) return QString::fromUtf8(ours.view());
      QString debian = from_debian(context, source, disambiguation, n);
      return debian.isEmpty() ? QString::fromUtf8(ours.view()) : debian;
    }
    // A null string lets Qt go on to its other translators and at last show the source text, which
    // is English already.
    if (is_pseudo(locale) || locale == "en") return {};
    return from_debian(context, source, disambiguation, n);
  }

  // The file is read before the lock is taken, so requests wait only for the pointer to be
  // exchanged. English, a pseudo locale or a failed load stores null, which drops the catalogue of
  // the previous locale.
  void reload() {
    const std::string locale = current_locale();
    std::shared_ptr<QTranslator> loaded;
    if (locale != "en" && !is_pseudo(locale)) {
      const QLocale qt_locale(QString::fromStdString(locale).replace('-', '_'));
      const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
      auto candidate = std::make_shared<QTranslator>();
      // For de this looks for the qtbase_de catalogue and tries qt_de only if that does not load.
      if (candidate->load(qt_locale, "qtbase", "_", folder) || candidate->load(qt_locale, "qt", "_", folder)) {
        loaded = std::move(candidate);
      }
    }
    std::lock_guard lock(mutex_);
    debian_ = std::move(loaded);
  }

 private:
  QString from_debian(const char* context, const char* source, const char* disambiguation, int n) const {
    std::shared_ptr<QTranslator> debian;
    {
      std::lock_guard lock(mutex_);
      // The copy keeps the catalogue alive while it translates outside the lock, even if a reload
      // replaces it meanwhile.
      debian = debian_;
    }
    return debian ? debian->translate(context, source, disambiguation, n) : QString();
  }

  mutable std::mutex mutex_;
  std::shared_ptr<QTranslator> debian_;
};

// Null until the registration, which is how a reload before it does nothing and a second
// registration is noticed.
ToolkitTranslator*& registered() {
  static ToolkitTranslator* translator = nullptr;
  return translator;
}

}  // namespace

std::optional<std::string_view> toolkit_key(std::string_view context, std::string_view source) {
  for (const Mapping& m : kMappings) {
    if (m.context == context && m.source == source) return m.key;
  }
  return std::nullopt;
}

void register_toolkit_translations() {
  if (registered() != nullptr) {
    std::fprintf(stderr, "quarnel: internal error: the toolkit translations are registered twice\n");
    std::abort();
  }
  // Lives as long as the process: Qt keeps the pointer until the application ends.
  registered() = new ToolkitTranslator;
  // Loaded before it is installed, so the catalogue is in place for Qt's first request.
  registered()->reload();
  QCoreApplication::installTranslator(registered());
}

void reload_toolkit_translations() {
  if (registered() != nullptr) registered()->reload();
}

}  // namespace quarnel::app
