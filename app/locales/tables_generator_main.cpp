// The locale tables generator, run by the build: checks every locale's texts
// against the key list and English, completes each table with English, and
// writes the C++ source that embeds the tables and the language list.
//
//   quarnel-locale-tables --keys keys.txt --status status.toml --output tables.cpp
//                         en=en.toml de=de.toml ...
//
// English is en.toml together with the finding catalogue's own texts (the
// "issues." keys), so the interface shows exactly what the engine reports.
// Any fault is printed, one line each, and the exit status is 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/finding_catalogue.h"
#include "app/i18n/status_file.h"
#include "app/i18n/table_source.h"
#include "core/export_options/export_ids.h"

namespace app = quarnel::app;

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// The "issues." texts: three per catalogue entry, and the whole-tab entry
// "<tab>.all" ("All", no description, no fix) of every tab that lacks one.
app::LocaleTexts finding_texts() {
  app::LocaleTexts texts;
  std::set<std::string> ids;
  for (const auto& def : quarnel::analysis::filter_catalogue()) {
    const std::string id(def.id);
    ids.insert(id);
    texts["issues." + id + ".filter"] = std::string(def.name);
    texts["issues." + id + ".description"] = std::string(def.description);
    texts["issues." + id + ".fix"] = std::string(def.fix);
  }
  for (std::string_view tab : quarnel::core::json::JsonEnum<quarnel::core::Tab>::names) {
    const std::string id = std::string(tab) + ".all";
    if (ids.contains(id)) continue;
    texts["issues." + id + ".filter"] = "All";
    texts["issues." + id + ".description"] = "";
    texts["issues." + id + ".fix"] = "";
  }
  return texts;
}

// A C++ string literal of any bytes: printable ASCII as it is, everything
// else as three-digit octal escapes, which never run into the next byte.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {  // '?' would start trigraphs
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  out += '"';
  return out;
}

// One literal line per entry, so the generated file reads as the table.
std::string table_literal(const app::LocaleTexts& texts) {
  std::string out = "    " + literal(std::to_string(texts.size()) + ";") + "\n";
  for (const auto& [key, text] : texts) {
    out += "    " + literal(std::to_string(key.size()) + "," + std::to_string(text.size()) + ";" + key + text) +
           "\n";
  }
  return out;
}

std::string identifier(std::string_view locale) {
  std::string out;
  for (char c : locale) out += (c == '-') ? '_' : c;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string keys_path, status_path, output_path;
  std::vector<std::pair<std::string, std::string>> sources;  // locale, file
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--keys" || arg == "--status" || arg == "--output") && i + 1 < argc) {
      (arg == "--keys" ? keys_path : arg == "--status" ? status_path : output_path) = argv[++i];
    } else if (const auto eq = arg.find('='); eq != std::string::npos) {
      sources.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      std::cerr << "quarnel-locale-tables: unexpected argument " << arg << "\n";
      return 2;
    }
  }
  std::vector<std::string> errors;
  auto fail = [&]() {
    for (const std::string& e : errors) std::cerr << "quarnel-locale-tables: " << e << "\n";
    return 1;
  };

  std::string keys_text, status_text;
  if (!read_file(keys_path, keys_text)) errors.push_back("cannot read " + keys_path);
  if (!read_file(status_path, status_text)) errors.push_back("cannot read " + status_path);
  if (!errors.empty()) return fail();
  auto list = app::read_key_list(keys_text);
  if (!list) errors.push_back(keys_path + ": " + list.error());
  auto languages = app::parse_language_list(status_text);
  if (!languages) errors.push_back("locales/status.toml is invalid: " + languages.error());
  if (!errors.empty()) return fail();

  std::map<std::string, app::LocaleTexts> own;
  for (const auto& [locale, path] : sources) {
    std::string text;
    if (!read_file(path, text)) {
      errors.push_back("cannot read " + path);
      continue;
    }
    auto texts = app::read_locale_source(text, path);
    if (!texts) {
      errors.push_back(texts.error());
      continue;
    }
    own[locale] = std::move(*texts);
  }
  if (!errors.empty()) return fail();
  if (!own.contains("en")) {
    errors.push_back("no English source (en=...) given");
    return fail();
  }

  // English: en.toml, which leaves the finding texts to the catalogue.
  app::LocaleTexts english = own["en"];
  for (const auto& [key, text] : finding_texts()) {
    if (!english.emplace(key, text).second) {
      errors.push_back("en: " + key + " is a finding text: it comes from the finding catalogue");
    }
  }
  own["en"] = english;

  std::set<std::string> listed;
  for (const auto& entry : *languages) listed.insert(entry.code);
  std::set<std::string> given;
  for (const auto& [locale, texts] : own) given.insert(locale);
  if (listed != given) errors.push_back("the locales of status.toml are not the locale files given");

  std::map<std::string, app::LocaleTexts> complete;
  for (const auto& [locale, texts] : own) {
    auto table = app::complete_locale(*list, english, texts, locale);
    if (!table) {
      errors.insert(errors.end(), table.error().begin(), table.error().end());
      continue;
    }
    complete[locale] = std::move(*table);
  }
  if (!errors.empty()) return fail();

  std::string out =
      "// Generated by the locale tables generator from app/locales: edit those files, not this one.\n"
      "#include \"app/i18n/embedded_tables.h\"\n\n"
      "namespace quarnel::app {\nnamespace {\n\n";
  for (const auto& [locale, texts] : complete) {
    out += "constexpr char kTable_" + identifier(locale) + "[] =\n" + table_literal(texts) + "    ;\n\n";
  }
  out += "constexpr char kLanguageList[] =\n    " + literal(status_text) + ";\n\n}  // namespace\n\n";
  out += "const std::array<EmbeddedTable, kLocaleCount> kEmbeddedTables = {{\n";
  for (const auto& [locale, texts] : complete) {
    const std::string name = "kTable_" + identifier(locale);
    out += "    {\"" + locale + "\", {" + name + ", sizeof " + name + " - 1}},\n";
  }
  out += "}};\n\nconst std::string_view kEmbeddedLanguageList{kLanguageList, sizeof kLanguageList - 1};\n\n";
  out += "}  // namespace quarnel::app\n";
  if (complete.size() != 12) {
    errors.push_back("expected 12 locales, got " + std::to_string(complete.size()));
    return fail();
  }

  std::ofstream file(output_path, std::ios::binary | std::ios::trunc);
  file << out;
  if (!file.flush()) {
    errors.push_back("cannot write " + output_path);
    return fail();
  }
  return 0;
}
