#!/usr/bin/env python3
"""Writes the third-party notices of the two programs as a C++ source file.

The linked library packages are what the built programs need at run time:
each binary's NEEDED entries, resolved to files by the system's loader and to
Debian packages by dpkg. Header-only libraries the build compiles in are
named by one of their headers, files compiled into the program by their path
(a Debian package's) or their npm package folder. Every licence text comes
from the package itself: the machine-readable Debian copyright file (the
"Files: *" stanza's Copyright and License, and the standalone License
paragraphs its licence names), the whole copyright file where it is not
machine-readable, and the LICENSE files of an npm package. The long standard
licences are given once at the end, from /usr/share/common-licenses.

Anything that cannot be resolved stops the build: notices that leave out
what the programs link are worse than none.
"""

import argparse
import json
import os
import re
import subprocess
import sys
from pathlib import Path

# Copyright files that are not machine-readable give no licence name; their
# licence, in SPDX form, by binary package.
SPDX_OF_FREE_FORM = {
    "libc6": "LGPL-2.1-or-later",
    "libgcc-s1": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "libstdc++6": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "libhunspell-1.7-0": "MPL-1.1 OR GPL-2.0-or-later OR LGPL-2.1-or-later",
    "libzip4": "BSD-3-Clause",
    "hunspell-en-us": "LicenseRef-SCOWL",
}

# Licence names of machine-readable files that SPDX spells otherwise, or
# that say less than SPDX can (by binary package, for the whole expression).
SPDX_OF_PACKAGE = {
    "libsqlite3-0": "blessing",
    "libfmt9": "MIT",
    "hunspell-en-gb": "LicenseRef-SCOWL",
}
SPDX_OF_NAME = {
    "expat": "MIT",
    "mit": "MIT",
    "mit-1": "MIT",
    "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause",
    "bsd-3-google": "BSD-3-Clause",
    "apache-2.0": "Apache-2.0",
    "bsl-1.0": "BSL-1.0",
    "zlib": "Zlib",
    "curl": "curl",
    "isc": "ISC",
    "cc0-1.0": "CC0-1.0",
    "mpl-1.1": "MPL-1.1",
    "mpl-2.0": "MPL-2.0",
    "gpl-2": "GPL-2.0-only",
    "gpl-2+": "GPL-2.0-or-later",
    "gpl-3": "GPL-3.0-only",
    "gpl-3+": "GPL-3.0-or-later",
    "lgpl-2.1": "LGPL-2.1-only",
    "lgpl-2.1+": "LGPL-2.1-or-later",
    "lgpl-3": "LGPL-3.0-only",
    "lgpl-3+": "LGPL-3.0-or-later",
}

# The long standard texts given once at the end: SPDX id prefix, the file in
# the common-licenses folder, the heading. LGPL-3.0 adds its permissions to
# the GPL-3.0, so it brings that text along.
STANDARD_TEXTS = [
    ("Apache-2.0", "Apache-2.0", "Apache License, Version 2.0"),
    ("GPL-2.0", "GPL-2", "GNU General Public License, version 2"),
    ("GPL-3.0", "GPL-3", "GNU General Public License, version 3"),
    ("LGPL-2.1", "LGPL-2.1", "GNU Lesser General Public License, version 2.1"),
    ("LGPL-3.0", "LGPL-3", "GNU Lesser General Public License, version 3"),
    ("MPL-1.1", "MPL-1.1", "Mozilla Public License, version 1.1"),
    ("MPL-2.0", "MPL-2.0", "Mozilla Public License, version 2.0"),
]
BROUGHT_ALONG = {"LGPL-3.0": ["GPL-3.0"]}

RULE = "-" * 78
INTRO = [
    "Quarnel includes the software listed below. Each component stays under its own licence,\n"
    "whose text is reproduced in the second part of this file. A component offered under a\n"
    "choice of licences (\"A OR B\") is used under any one of them, and every licence text its\n"
    "authors ship is reproduced.",
    "None of the components is changed; the source of each is at the address listed next to\n"
    "it.",
    "The headless browser used for page rendering is not part of Quarnel: it is downloaded on\n"
    "demand from its vendor and used under the vendor's terms.",
    "This file is generated when Quarnel is built and is not edited by hand.",
]


class NoticeError(Exception):
    pass


def run(argv):
    result = subprocess.run(argv, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


# --- what the binaries link ------------------------------------------------

# The sanitizers' runtimes: linked only by the test builds, which are never shipped.
SANITIZER_RUNTIME = re.compile(r"^lib(asan|ubsan|tsan|lsan|hwasan)\.so")


def needed_sonames(binary):
    code, out, err = run(["readelf", "-d", "-W", binary])
    if code != 0:
        raise NoticeError(f"readelf cannot read {binary}: {err.strip()}")
    names = [m.group(1) for m in re.finditer(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)]
    return [name for name in names if not SANITIZER_RUNTIME.match(name)]


def loaded_paths(binary):
    code, out, err = run(["ldd", binary])
    if code != 0:
        raise NoticeError(f"ldd cannot resolve {binary}: {err.strip() or out.strip()}")
    paths = {}
    for line in out.splitlines():
        line = line.strip()
        if "=>" in line:
            name, rest = line.split("=>", 1)
            target = rest.strip().split(" (")[0]
            if target and target != "not found":
                paths[name.strip()] = target
        elif line.startswith("/"):
            target = line.split(" (")[0]
            paths[os.path.basename(target)] = target
    return paths


def candidates_of(path):
    # With a merged /usr, dpkg may know a file under /lib or /usr/lib only.
    out = [path, os.path.realpath(path)]
    for c in list(out):
        if c.startswith("/usr/lib/"):
            out.append(c[len("/usr"):])
        elif c.startswith("/lib/"):
            out.append("/usr" + c)
    return list(dict.fromkeys(out))


def packages_of(paths):
    """The Debian package of each file, asked of dpkg in one call."""
    asked = list(dict.fromkeys(c for p in paths for c in candidates_of(p)))
    _, out, _ = run(["dpkg", "-S"] + asked)
    owner_of = {}
    for line in out.splitlines():
        if line.startswith("diversion ") or ": " not in line:
            continue
        owners, file_name = line.split(": ", 1)
        owner_of.setdefault(file_name.strip(), owners.split(",")[0].strip().split(":")[0])
    found = {}
    for path in paths:
        owner = next((owner_of[c] for c in candidates_of(path) if c in owner_of), None)
        if owner is None:
            raise NoticeError(f"no Debian package holds {path}")
        found[path] = owner
    return found


def package_of(path):
    return packages_of([path])[path]


def linked_packages(binaries):
    files = []
    for binary in binaries:
        paths = loaded_paths(binary)
        for soname in needed_sonames(binary):
            if soname not in paths:
                raise NoticeError(f"{binary} needs {soname}, which the loader does not find")
            files.append(paths[soname])
    return set(packages_of(sorted(set(files))).values())


def package_facts(package):
    code, out, err = run(["dpkg-query", "-W", "-f", "${Version}\t${source:Package}\t${source:Version}", package])
    if code != 0:
        raise NoticeError(f"dpkg-query does not know {package}: {err.strip()}")
    version, source, source_version = out.split("\t")
    return version, f"https://sources.debian.org/src/{source}/{source_version}/"


# --- Debian copyright files ------------------------------------------------

def paragraphs(text):
    """The paragraphs of a deb822 file, each a dict of lower-cased field names
    to the list of its lines (the first line's value, then the continuation
    lines untouched)."""
    out = []
    fields, key = {}, None
    for line in text.split("\n") + [""]:
        if line.strip() == "":
            if fields:
                out.append(fields)
            fields, key = {}, None
            continue
        if line.startswith("#"):
            continue
        if line[:1] in (" ", "\t"):
            if key:
                fields[key].append(line)
            continue
        m = re.match(r"([!-9;-~]+):(.*)$", line)
        if not m:
            key = None
            continue
        key = m.group(1).lower()
        fields[key] = [m.group(2).strip()]
    return out


def field_text(lines):
    """A multi-line field's continuation lines as text: one leading blank
    dropped, a lone "." an empty line."""
    out = []
    for line in lines:
        body = line[1:] if line[:1] in (" ", "\t") else line
        out.append("" if body.strip() == "." else body.rstrip())
    while out and out[-1] == "":
        out.pop()
    while out and out[0] == "":
        out.pop(0)
    return "\n".join(dedent(out))


def dedent(lines):
    widths = [len(l) - len(l.lstrip(" \t")) for l in lines if l.strip()]
    cut = min(widths) if widths else 0
    return [l[cut:] if l.strip() else "" for l in lines]


def components(name):
    """The licence names of a Debian licence expression ("A or B and C")."""
    return [part.strip() for part in re.split(r"\s+(?:or|and)\s+", name.strip()) if part.strip()]


def spdx_of_name(name):
    m = re.match(r"(.+?)\s+with\s+(.+?)\s+exception$", name.strip(), re.IGNORECASE)
    if m:
        return f"{spdx_of_name(m.group(1))} WITH LicenseRef-{re.sub(r'[^A-Za-z0-9.-]', '-', m.group(2))}-exception"
    known = SPDX_OF_NAME.get(name.strip().lower())
    return known or "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", name.strip())


def spdx_of_expression(name):
    parts = re.split(r"\s+(or|and)\s+", name.strip(), flags=re.IGNORECASE)
    out = [spdx_of_name(parts[0])]
    for joiner, part in zip(parts[1::2], parts[2::2]):
        out.append(f" {joiner.upper()} {spdx_of_name(part)}")
    return "".join(out)


def copyright_lines(lines):
    out = []
    for line in lines:
        text = line.strip()
        if not text:
            continue
        if not re.match(r"(copyright|©|\(c\))", text, re.IGNORECASE):
            text = "Copyright " + text
        out.append(text)
    return out


def standalone_text(paras, name):
    for exact in (True, False):
        for p in paras:
            if "files" in p or "license" not in p:
                continue
            given = p["license"][0].strip()
            if (given == name) if exact else (given.lower() == name.lower()):
                text = field_text(p["license"][1:])
                if text:
                    return text
    return ""


def debian_licence(package, stanza_files="*"):
    """SPDX expression and block text (copyright lines and licence texts) of
    a package's copyright file."""
    path = Path("/usr/share/doc") / package / "copyright"
    if not path.exists():
        raise NoticeError(f"{package} ships no {path}")
    text = path.read_text(encoding="utf-8", errors="replace")
    paras = paragraphs(text)
    machine_readable = bool(paras) and "format" in paras[0] and "copyright-format" in paras[0]["format"][0]
    if not machine_readable:
        if package not in SPDX_OF_FREE_FORM:
            raise NoticeError(f"{path} is not machine-readable: give the licence of {package} in SPDX_OF_FREE_FORM")
        spdx = SPDX_OF_FREE_FORM[package]
        return spdx, [], [(spdx, text.strip("\n"))]
    stanza = next((p for p in paras if "files" in p and
                   " ".join(l.strip() for l in p["files"]).split()[:1] == [stanza_files]), None)
    if stanza is None or "license" not in stanza:
        raise NoticeError(f"{path} has no 'Files: {stanza_files}' stanza with a licence")
    name = stanza["license"][0].strip()
    spdx = SPDX_OF_PACKAGE.get(package) or spdx_of_expression(name)
    units = []
    own = field_text(stanza["license"][1:])
    if own:
        units.append((spdx, own))
    else:
        for part in components(name):
            found = standalone_text(paras, part) or standalone_text(paras, name)
            if not found:
                raise NoticeError(f"{path} names the licence '{part}' but gives no text of it")
            if found not in [t for _, t in units]:
                units.append((spdx_of_name(part), found))
    return spdx, copyright_lines(stanza.get("copyright", [])), units


# --- npm packages ----------------------------------------------------------

def npm_package(folder):
    folder = Path(folder)
    manifest = json.loads((folder / "package.json").read_text(encoding="utf-8"))
    repository = manifest.get("repository")
    if isinstance(repository, dict):
        repository = repository.get("url")
    source = (repository or manifest.get("homepage") or f"https://www.npmjs.com/package/{manifest['name']}")
    source = re.sub(r"^git\+", "", source)
    source = re.sub(r"\.git$", "", source)
    licences = sorted(p for p in folder.iterdir()
                      if p.is_file() and re.match(r"(licen[cs]e|copying)", p.name, re.IGNORECASE))
    if not licences:
        raise NoticeError(f"{folder} ships no LICENSE file")
    spdx = manifest.get("license", "NOASSERTION")
    # A file of its own names no licence: the standard text it may be is
    # recognised by its wording.
    units = [("", p.read_text(encoding="utf-8", errors="replace").strip("\n")) for p in licences]
    return manifest["name"], manifest["version"], spdx, source, units


# --- standard texts --------------------------------------------------------

def standard_ids(spdx):
    ids = []
    for prefix, _, _ in STANDARD_TEXTS:
        if re.search(r"(?<![A-Za-z])" + re.escape(prefix) + r"(?![0-9])", spdx):
            ids.append(prefix)
            ids.extend(BROUGHT_ALONG.get(prefix, []))
    order = [p for p, _, _ in STANDARD_TEXTS]
    return sorted(set(ids), key=order.index)


def pointer(prefix):
    title = next(t for p, _, t in STANDARD_TEXTS if p == prefix)
    return f"[The {title} is given once at the end of this file.]"


def words(text):
    """The words of a text (letters and digits, lower-cased), each with the
    number of the line it is on: standard texts are compared by their
    wording, whatever their line breaks and punctuation."""
    out = []
    for number, line in enumerate(text.split("\n")):
        out += [(w, number) for w in re.findall(r"[a-z0-9]+", line.lower())]
    return out


def standard_text_lines(text, standard_text):
    """The first and last line of the copy of a standard licence that `text`
    holds, or none. A copy may differ from the standard text in a few words
    here and there (a copy's own typing, a word changed by a revision), so
    the comparison steps over a short difference and takes up again where
    both agree; nine tenths of the standard text's words must be found."""
    own, full = words(text), [w for w, _ in words(standard_text)]
    if len(full) < 12:
        return None
    opening = full[:12]
    for start in range(len(own) - len(opening) + 1):
        if [w for w, _ in own[start:start + 12]] != opening:
            continue
        # The copy ends with the last long stretch that agrees: what follows
        # a run of short agreements is the authors' own filling-in (of an
        # exhibit's blanks, say) and stays.
        i, k, matched, last, run = start, 0, 0, start, 0
        while i < len(own) and k < len(full):
            if own[i][0] == full[k]:
                matched, run, i, k = matched + 1, run + 1, i + 1, k + 1
                if run >= 20:
                    last = i - 1
                continue
            run = 0
            resumed = next(((a, b) for reach in range(1, 9) for a in range(reach + 1) for b in (reach - a,)
                            if [w for w, _ in own[i + a:i + a + 4]] == full[k + b:k + b + 4]), None)
            if resumed is None:
                break
            i, k = i + resumed[0], k + resumed[1]
        if matched >= 0.9 * len(full):
            # A line that goes on past the copy stays whole.
            end = own[last][1]
            if last + 1 < len(own) and own[last + 1][1] == end:
                end -= 1
            return own[start][1], end
    return None


def replace_standard_texts(text, standard):
    """The text with each copy of a long standard licence in it replaced by
    the pointer to its text at the end; and the standard texts replaced."""
    found = []
    changed = True
    while changed:
        changed = False
        for prefix, standard_text in standard.items():
            span = standard_text_lines(text, standard_text)
            if span:
                lines = text.split("\n")
                text = "\n".join(lines[:span[0]] + [pointer(prefix)] + lines[span[1] + 1:])
                found.append(prefix)
                changed = True
    return text, found


COMMON_LICENSE_FILES = {file_name: prefix for prefix, file_name, _ in STANDARD_TEXTS}
COMMON_LICENSE_FILES.update({"GPL": "GPL-3.0", "LGPL": "LGPL-3.0"})
COMMON_LICENSE_PATH = re.compile(r"[\"'`]?/usr/share/common-licenses/([A-Za-z0-9.+-]+?)\.?[\"'`]?(?=[\s.,;)]|$)")


def block_text(holders, units, standard):
    """The copyright lines, then each licence text as shipped, except that a
    long standard licence becomes a pointer to its text at the end, and so
    does the sentence of a Debian copyright file that sends the reader to
    the system's common-licenses folder; another mention of that folder
    points to the end too. Gives the text and the standard texts it points
    to."""
    out = ["\n".join(holders)] if holders else []
    pointed_to = []
    for spdx, text in units:
        text, found = replace_standard_texts(text, standard)
        pointed_to += found
        ids = [p for p in standard_ids(spdx) if p not in found]
        pieces = []
        pointed = False
        for piece in text.split("\n\n"):
            named = [COMMON_LICENSE_FILES.get(m.group(1)) for m in COMMON_LICENSE_PATH.finditer(piece)]
            if named and re.search(r"Debian systems", piece, re.IGNORECASE) and (ids or all(named)):
                if not pointed:
                    shown = ids or [n for n in named if n]
                    pieces.append("\n".join(pointer(p) for p in shown))
                    pointed_to += shown
                    pointed = True
                continue
            def inline(m):
                prefix = COMMON_LICENSE_FILES.get(m.group(1))
                if not prefix:
                    return m.group(0)
                pointed_to.append(prefix)
                return pointer(prefix)
            pieces.append(COMMON_LICENSE_PATH.sub(inline, piece))
        if ids and not pointed:
            pieces.append("\n".join(pointer(p) for p in ids))
            pointed_to += ids
        out.append("\n\n".join(pieces))
    order = [p for p, _, _ in STANDARD_TEXTS]
    with_brought = set(pointed_to) | {b for p in pointed_to for b in BROUGHT_ALONG.get(p, [])}
    return "\n\n".join(out), sorted(with_brought, key=order.index)


# --- the layout ------------------------------------------------------------

def wrap_applies(names):
    lines, current = [], "Applies to: "
    for i, name in enumerate(names):
        item = name + (", " if i + 1 < len(names) else "")
        if len(current) + len(item) > 110 and current.strip() not in ("", "Applies to:"):
            lines.append(current.rstrip())
            current = " " * 12
        current += item
    lines.append(current.rstrip())
    return lines


def underlined(out, title, mark):
    out += [title, mark * len(title), ""]


def layout(bundled, packages, blocks, standard_used, standard):
    out = []
    underlined(out, "Quarnel - third-party software notices", "=")
    for paragraph in INTRO:
        out += paragraph.split("\n") + [""]
    underlined(out, "Bundled files", "-")
    for i, item in enumerate(bundled):
        if i:
            out.append("")
        out += [f"{item['name']} {item['version']}", f"  Licence: {item['spdx']}", f"  Source: {item['source']}",
                f"  {item['purpose']}"]
    out.append("")
    underlined(out, f"Linked library packages ({len(packages)})", "-")
    for p in packages:
        out.append(f"{p['name']} {p['version']}".ljust(45) + p["spdx"] + "  " + p["source"])
    out += ["", ""]
    underlined(out, "Licence texts", "=")
    out.pop()
    for names, body in blocks:
        out += ["", "", RULE] + wrap_applies(names) + [RULE, ""] + body.split("\n")
    for prefix in standard_used:
        title = next(t for p, _, t in STANDARD_TEXTS if p == prefix)
        out += ["", "", RULE, title, RULE, ""] + standard[prefix].strip("\n").split("\n")
    return "".join(line.rstrip() + "\r\n" for line in out)


def cpp_literal(line):
    out = ['"']
    for ch in line:
        code = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\{code:03o}")
        elif ch == "?":
            out.append("\\?")  # no trigraph, whatever the compiler's mode
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def write_source(path, text):
    lines = text.split("\r\n")
    body = "\n".join("    " + cpp_literal(l + "\r\n") for l in lines[:-1])
    source = (
        "// Generated by cmake/third_party_notices.py from the built programs; not edited by hand.\n"
        "#include \"app/screens/settings/about_texts.h\"\n\n"
        "namespace quarnel::app::screens {\n\n"
        "const std::string& notices_text() {\n"
        "  static const std::string text =\n" + body + ";\n"
        "  return text;\n"
        "}\n\n"
        "}  // namespace quarnel::app::screens\n")
    write_if_changed(path, source.encode("utf-8"))


def write_if_changed(path, data):
    # An unchanged file keeps its time, so that the build compiles and links
    # nothing again for it.
    path = Path(path)
    if path.exists() and path.read_bytes() == data:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_bytes(data)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", required=True)
    parser.add_argument("--text-output", help="the notices text itself, for reading")
    parser.add_argument("--binary", action="append", default=[], help="a built program")
    parser.add_argument("--header", action="append", default=[], help="a header of a header-only library")
    parser.add_argument("--npm", nargs=2, action="append", default=[], metavar=("FOLDER", "PURPOSE"))
    parser.add_argument("--deb-file", nargs=3, action="append", default=[], metavar=("PATH", "STANZA", "PURPOSE"))
    parser.add_argument("--common-licenses", default="/usr/share/common-licenses")
    args = parser.parse_args()

    standard = {}
    for prefix, file_name, _ in STANDARD_TEXTS:
        path = Path(args.common_licenses) / file_name
        if path.exists():
            standard[prefix] = path.read_text(encoding="utf-8", errors="replace")

    def standard_for(spdx):
        ids = standard_ids(spdx)
        absent = [i for i in ids if i not in standard]
        if absent:
            raise NoticeError(f"the standard text of {', '.join(absent)} is missing from {args.common_licenses}")
        return ids

    bundled, packages, block_of = [], [], {}

    def add_block(label, spdx, holders, units):
        for checked in [spdx] + [unit_spdx for unit_spdx, _ in units]:
            standard_for(checked)
        text, ids = block_text(holders, units, standard)
        entry = block_of.setdefault(text, {"names": [], "ids": set()})
        entry["names"].append(label)
        entry["ids"].update(ids)

    for folder, purpose in args.npm:
        name, version, spdx, source, units = npm_package(folder)
        bundled.append({"name": name, "version": version, "spdx": spdx, "source": source, "purpose": purpose})
        add_block(f"{name} {version}", spdx, [], units)
    for path, stanza, purpose in args.deb_file:
        package = package_of(path)
        version, source = package_facts(package)
        spdx, holders, units = debian_licence(package, stanza)
        bundled.append({"name": package, "version": version, "spdx": spdx, "source": source, "purpose": purpose})
        add_block(f"{package} {version}", spdx, holders, units)

    names = linked_packages(args.binary) | {package_of(h) for h in args.header}
    for package in sorted(names):
        version, source = package_facts(package)
        spdx, holders, units = debian_licence(package)
        packages.append({"name": package, "version": version, "spdx": spdx, "source": source})
        add_block(f"{package} {version}", spdx, holders, units)

    blocks = sorted(((sorted(b["names"]), text) for text, b in block_of.items()), key=lambda b: b[0][0])
    used = sorted({i for b in block_of.values() for i in b["ids"]}, key=[p for p, _, _ in STANDARD_TEXTS].index)
    text = layout(bundled, packages, blocks, used, standard)
    write_source(args.output, text)
    if args.text_output:
        write_if_changed(args.text_output, text.encode("utf-8"))


if __name__ == "__main__":
    try:
        main()
    except NoticeError as e:
        print(f"third-party notices: {e}", file=sys.stderr)
        sys.exit(1)
