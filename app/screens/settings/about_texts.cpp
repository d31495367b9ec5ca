#include "app/screens/settings/about_texts.h"

#include <QString>
#include <algorithm>
#include <array>
#include <map>

#include "app/screens/settings/standard_licences.h"

namespace quarnel::app::screens {
namespace {

struct LinkedPackage {
  std::string_view name, version, licence, source;
};

// The libraries the program links, as Debian 12 ships them.
constexpr std::array<LinkedPackage, 24> kPackages = {{
    {"boost", "1.81.0", "BSL-1.0", "https://www.boost.org/"},
    {"brotli", "1.0.9", "MIT", "https://github.com/google/brotli"},
    {"curl", "7.88.1", "curl", "https://curl.se/"},
    {"date", "3.0.1", "MIT", "https://github.com/HowardHinnant/date"},
    {"fmt", "9.1.0", "MIT", "https://fmt.dev/"},
    {"freexl", "1.0.6", "MPL-1.1 OR GPL-2.0-or-later OR LGPL-2.1-or-later", "https://www.gaia-gis.it/fossil/freexl/"},
    {"gumbo-parser", "0.10.1", "Apache-2.0", "https://github.com/google/gumbo-parser"},
    {"hunspell", "1.7.1", "MPL-1.1 OR GPL-2.0-or-later OR LGPL-2.1-or-later", "https://hunspell.github.io/"},
    {"icu", "72.1", "Unicode-3.0", "https://icu.unicode.org/"},
    {"libpsl", "0.21.2", "MIT", "https://github.com/rockdaboot/libpsl"},
    {"libxlsxwriter", "1.1.5", "BSD-2-Clause", "https://libxlsxwriter.github.io/"},
    {"libxml2", "2.9.14", "MIT", "https://gitlab.gnome.org/GNOME/libxml2"},
    {"libzip", "1.7.3", "BSD-3-Clause", "https://libzip.org/"},
    {"md4c", "0.4.8", "MIT", "https://github.com/mity/md4c"},
    {"openssl", "3.0.11", "Apache-2.0", "https://www.openssl.org/"},
    {"pugixml", "1.13", "MIT", "https://pugixml.org/"},
    {"qt6-base", "6.4.2", "LGPL-3.0-only", "https://www.qt.io/"},
    {"qt6-svg", "6.4.2", "LGPL-3.0-only", "https://www.qt.io/"},
    {"re2", "20220601", "BSD-3-Clause", "https://github.com/google/re2"},
    {"spdlog", "1.10.0", "MIT", "https://github.com/gabime/spdlog"},
    {"sqlite3", "3.40.1", "blessing", "https://www.sqlite.org/"},
    {"tomlplusplus", "3.3.0", "MIT", "https://marzer.github.io/tomlplusplus/"},
    {"xxhash", "0.8.1", "BSD-2-Clause", "https://github.com/Cyan4973/xxHash"},
    {"zlib", "1.2.13", "Zlib", "https://zlib.net/"},
}};

// Short licences are given in full; the long standard ones point to the end.
std::string_view licence_body(std::string_view licence) {
  if (licence == "MIT") {
    return "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and\n"
           "associated documentation files (the \"Software\"), to deal in the Software without restriction,\n"
           "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense,\n"
           "and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so,\n"
           "subject to the following conditions:\n\n"
           "The above copyright notice and this permission notice shall be included in all copies or substantial\n"
           "portions of the Software.\n\n"
           "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT\n"
           "NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND\n"
           "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES\n"
           "OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN\n"
           "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n";
  }
  if (licence == "BSD-2-Clause" || licence == "BSD-3-Clause") {
    return "Redistribution and use in source and binary forms, with or without modification, are permitted\n"
           "provided that the following conditions are met:\n\n"
           "1. Redistributions of source code must retain the above copyright notice, this list of conditions\n"
           "   and the following disclaimer.\n"
           "2. Redistributions in binary form must reproduce the above copyright notice, this list of\n"
           "   conditions and the following disclaimer in the documentation and/or other materials provided\n"
           "   with the distribution.\n"
           "3. (BSD-3-Clause only) Neither the name of the copyright holder nor the names of its contributors\n"
           "   may be used to endorse or promote products derived from this software without specific prior\n"
           "   written permission.\n\n"
           "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR\n"
           "IMPLIED WARRANTIES ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE\n"
           "FOR ANY DAMAGES ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE.\n";
  }
  if (licence == "BSL-1.0") {
    return "Boost Software License - Version 1.0\n\n"
           "Permission is hereby granted, free of charge, to any person or organization obtaining a copy of the\n"
           "software and accompanying documentation covered by this license (the \"Software\") to use, reproduce,\n"
           "display, distribute, execute, and transmit the Software, and to prepare derivative works of the\n"
           "Software, and to permit third-parties to whom the Software is furnished to do so, all subject to the\n"
           "following: the copyright notices in the Software and this entire statement must be included in all\n"
           "copies of the Software. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND.\n";
  }
  if (licence == "Zlib") {
    return "This software is provided 'as-is', without any express or implied warranty. In no event will the\n"
           "authors be held liable for any damages arising from the use of this software. Permission is granted\n"
           "to anyone to use this software for any purpose, including commercial applications, and to alter it\n"
           "and redistribute it freely, subject to the following restrictions: 1. The origin of this software\n"
           "must not be misrepresented. 2. Altered source versions must be plainly marked as such. 3. This notice\n"
           "may not be removed or altered from any source distribution.\n";
  }
  if (licence == "curl") {
    return "Permission to use, copy, modify, and distribute this software for any purpose with or without fee is\n"
           "hereby granted, provided that the above copyright notice and this permission notice appear in all\n"
           "copies. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND.\n";
  }
  if (licence == "blessing") {
    return "The author disclaims copyright to this source code. In place of a legal notice, here is a blessing:\n"
           "May you do good and not evil. May you find forgiveness for yourself and forgive others. May you share\n"
           "freely, never taking more than you give.\n";
  }
  if (licence == "Unicode-3.0") {
    return "Permission is hereby granted, free of charge, to any person obtaining a copy of data files and any\n"
           "associated documentation (the \"Data Files\") or software and any associated documentation (the\n"
           "\"Software\") to deal in the Data Files or Software without restriction, provided that this\n"
           "copyright and permission notice appear with all copies. THE DATA FILES AND SOFTWARE ARE PROVIDED\n"
           "\"AS IS\", WITHOUT WARRANTY OF ANY KIND.\n";
  }
  if (licence == "Apache-2.0") return "[The Apache License, Version 2.0 is given once at the end of this file.]\n";
  if (licence == "LGPL-3.0-only") {
    return "[The GNU Lesser General Public License, version 3 is given once at the end of this file.]\n";
  }
  return "[These components are used under the Mozilla Public License 1.1, one of the licences they offer;\n"
         " the Mozilla Public License 2.0 that succeeds it is given once at the end of this file.]\n";
}

void line(std::string& out, std::string_view text = {}) {
  out += text;
  out += "\r\n";
}

void underlined(std::string& out, std::string_view title, char mark) {
  line(out, title);
  line(out, std::string(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).size(), mark));
  line(out);
}

// CR LF for every line of a text written with LF.
void block(std::string& out, std::string_view text) {
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(from, end - from);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    line(out, piece);
    from = end + 1;
  }
}

const std::string kRule(78, '-');

std::string build_notices() {
  std::string out;
  underlined(out, "Quarnel - third-party software notices", '=');
  for (std::string_view paragraph : {
           std::string_view("Quarnel includes the software listed below. Each component stays under its own licence,\n"
                            "whose text is reproduced in the second part of this file. A component offered under a\n"
                            "choice of licences (\"A OR B\") is used under any one of them, and every licence text its\n"
                            "authors ship is reproduced."),
           std::string_view("None of the components is changed; the source of each is at the address listed next to\n"
                            "it."),
           std::string_view("The headless browser used for page rendering is not part of Quarnel: it is downloaded on\n"
                            "demand from its vendor and used under the vendor's terms."),
           std::string_view("This file is generated when Quarnel is built and is not edited by hand."),
       }) {
    block(out, paragraph);
    line(out);
  }
  underlined(out, "Bundled files", '-');
  block(out, "axe-core 4.14\n  Licence: MPL-2.0\n  Source: https://github.com/dequelabs/axe-core\n"
             "  Used for the accessibility checks of rendered pages.");
  line(out);
  block(out, "hunspell-en-us 2020.12.07\n  Licence: SCOWL\n  Source: http://wordlist.aspell.net/\n"
             "  Used for the spell checks.");
  line(out);
  block(out, "Simple Icons\n  Licence: CC0-1.0\n  Source: https://simpleicons.org/\n"
             "  The logos of the AI clients; the trademarks belong to their owners and only identify the clients\n"
             "  that the MCP server can serve.");
  line(out);
  underlined(out, "Linked library packages (" + std::to_string(kPackages.size()) + ")", '-');
  for (const LinkedPackage& p : kPackages) {
    std::string row = std::string(p.name) + " " + std::string(p.version);
    if (row.size() < 45) row.resize(45, ' ');
    line(out, row + std::string(p.licence) + "  " + std::string(p.source));
  }
  line(out);
  line(out);
  underlined(out, "Licence texts", '=');
  std::map<std::string_view, std::vector<const LinkedPackage*>> by_licence;
  for (const LinkedPackage& p : kPackages) by_licence[p.licence].push_back(&p);
  for (const auto& [licence, packages] : by_licence) {
    line(out);
    line(out);
    line(out, kRule);
    std::string applies = "Applies to: ";
    std::size_t width = applies.size();
    for (std::size_t i = 0; i < packages.size(); ++i) {
      std::string item = std::string(packages[i]->name) + " " + std::string(packages[i]->version);
      if (i + 1 < packages.size()) item += ", ";
      if (width + item.size() > 110) {
        line(out, applies);
        applies = std::string(12, ' ');
        width = applies.size();
      }
      applies += item;
      width += item.size();
    }
    line(out, applies);
    line(out, kRule);
    line(out);
    block(out, licence_body(licence));
  }
  for (const auto& [title, text] : {std::pair{"Apache License, Version 2.0", apache_2_0_text()},
                                    std::pair{"GNU Lesser General Public License, version 3", lgpl_3_0_text()},
                                    std::pair{"Mozilla Public License, version 2.0", mpl_2_0_text()}}) {
    line(out);
    line(out);
    line(out, kRule);
    line(out, title);
    line(out, kRule);
    line(out);
    block(out, text);
  }
  return out;
}

bool blank(std::string_view piece) {
  return QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())).trimmed().isEmpty();
}

}  // namespace

ReleaseNoteLines release_note_lines(std::string_view notes, bool expanded) {
  std::vector<std::string> kept;
  std::size_t from = 0;
  while (from <= notes.size()) {
    std::size_t end = notes.find('\n', from);
    if (end == std::string_view::npos) end = notes.size();
    const std::string_view piece = notes.substr(from, end - from);
    if (!blank(piece)) kept.emplace_back(piece);
    from = end + 1;
  }
  ReleaseNoteLines out;
  out.toggle = kept.size() > 4;
  if (!expanded && kept.size() > 4) kept.resize(4);
  out.shown = std::move(kept);
  return out;
}

const std::string& notices_text() {
  static const std::string text = build_notices();
  return text;
}

}  // namespace quarnel::app::screens
