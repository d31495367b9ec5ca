# Reads [{"robots": text, "agent": name, "urls": [...]}, ...] as JSON on
# standard input and prints, per URL in order, 1 (allowed) or 0 as protego
# decides.
import json
import sys

from protego import Protego

for case in json.load(sys.stdin):
    rules = Protego.parse(case["robots"])
    for url in case["urls"]:
        print(1 if rules.can_fetch(url, case["agent"]) else 0)
