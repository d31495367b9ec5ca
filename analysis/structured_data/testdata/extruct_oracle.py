"""Reads HTML pages with extruct and prints, per page, what it finds.

Arguments: the output file, then the page files. Output: one JSON object
per line, in page order, with
  json_ld: per ld+json script element, in document order, null when extruct
           cannot read it, else the items extruct yields for it;
  microdata_types: every itemtype token of every microdata item;
  rdfa_types: every @type IRI of the RDFa graph.
"""
import json
import sys

import extruct
from extruct.jsonld import JsonLdExtractor
from extruct.utils import parse_html

BASE_URL = "http://shop.test/page.html"


def json_ld_blocks(html):
    extractor = JsonLdExtractor()
    tree = parse_html(html, encoding="UTF-8")
    blocks = []
    # The extractor's own per-script reading; its public entry drops the
    # whole page when one block fails.
    for node in extractor._xp_jsonld(tree):
        try:
            blocks.append([item for item in extractor._extract_items(node) if item])
        except ValueError:
            blocks.append(None)
    return blocks


def microdata_types(items):
    out = []
    pending = list(items)
    while pending:
        value = pending.pop()
        if isinstance(value, list):
            pending.extend(value)
        elif isinstance(value, dict):
            types = value.get("type", [])
            out.extend([types] if isinstance(types, str) else types)
            pending.extend(value.get("properties", {}).values())
    return out


def rdfa_types(nodes):
    return [t for node in nodes for t in node.get("@type", [])]


def main():
    lines = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            html = f.read()
        data = extruct.extract(html, base_url=BASE_URL, syntaxes=["microdata", "rdfa"],
                               errors="strict")
        lines.append(json.dumps({
            "json_ld": json_ld_blocks(html),
            "microdata_types": microdata_types(data.get("microdata", [])),
            "rdfa_types": rdfa_types(data.get("rdfa", [])),
        }))
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
