// Translated texts as the widgets take them: a key and its arguments in,
// a QString out, looked up at the moment the widget is built.
#pragma once

#include <QString>
#include <initializer_list>
#include <span>
#include <string_view>

#include "app/i18n/translate.h"

namespace quarnel::app::ui {

inline QString qtext(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

inline QString tr_key(std::string_view key) { return qtext(translate(key).view()); }

inline QString tr_key(std::string_view key, std::initializer_list<TextArg> args) {
  return qtext(translate(key, std::nullopt, std::span<const TextArg>(args.begin(), args.size())).view());
}

inline std::string tr_str(std::string_view key, std::initializer_list<TextArg> args = {}) {
  return translate(key, std::nullopt, std::span<const TextArg>(args.begin(), args.size())).str();
}

// The plural form of `key` for `count` ("<key>.one", "<key>.other", ...).
inline std::string tr_plural(std::string_view key, std::uint64_t count, std::initializer_list<TextArg> args = {}) {
  return translate_plural(key, count, std::span<const TextArg>(args.begin(), args.size())).str();
}

// A text for a menu entry or a menu's title: Qt reads a "&" there as the
// marker of the entry's Alt key and shows the letter after it underlined
// ("Find & extract" became "Find _extract"), so each "&" is doubled.
inline QString menu_text(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return out;
}
inline QString menu_text(std::string_view utf8) { return menu_text(qtext(utf8)); }

}  // namespace quarnel::app::ui
