#!/usr/bin/python3
"""Checks the tool calls of sdk_tool_calls.cjs against their golden files.

Usage: tool_answers.py CALLS.jsonl GOLDEN_DIR check|update NAME=TEXT...

Each answer text is parsed with repeated keys refused, then whatever varies
between runs is replaced: every NAME=TEXT pair puts NAME where TEXT was (the
data directory, the loopback hosts), and the values of the keys in VARYING
become "<KEY>". Every tool of tools/list must have been called; the calls of
one tool are its golden file GOLDEN_DIR/<tool>.json. `update` rewrites the
goldens (and removes those of tools that are gone)."""

import difflib
import json
import os
import re
import sys

# Keys whose values depend on the clock, on timing or on the machine.
VARYING = {
    "started_at", "finished_at", "created_at", "updated_at", "crawled_at", "imported_at", "accepted_at",
    "elapsed_ms", "elapsed_seconds", "duration_ms", "response_time", "response_time_ms",
    "rate", "urls_per_second", "bytes_per_second", "eta_seconds", "duration_secs", "at",
    "urls_per_sec", "elapsed_secs", "response_ms",
}
# Keys that vary only in some tools' answers: the size of a crawl file
# depends on when SQLite checkpointed it; a mirror job answered as it starts
# may have fetched its first files by then;
# chromium_status names the browser this machine has installed.
VARYING_IN = {
    "list_crawls": {"size_bytes"},
    "mirror_site": {"files", "bytes", "queued"},
    "chromium_status": {"system_chrome"},
}
# Mirror job ids and UUIDs (scenarios) are random: each becomes <job-N> or
# <uuid-N> in order of appearance, a job also where the first six digits of
# its id name its folder.
JOB_ID = re.compile(r'"job_id":"([0-9a-f]{12})"')
UUID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:?\d\d)?")
# The creation stamp that starts crawl ids and mirror folder names.
STAMP = re.compile(r"\b20\d{6}-\d{6}\b")


def unique_keys(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise ValueError(f"repeated key {key!r}")
        seen.add(key)
    return dict(pairs)


def normalise(value, replacements, key=None, varying=VARYING):
    if key in varying and value is not None:
        return f"<{key}>"
    if isinstance(value, dict):
        return {normalise(k, replacements): normalise(v, replacements, k, varying) for k, v in value.items()}
    if isinstance(value, list):
        return [normalise(v, replacements, None, varying) for v in value]
    if isinstance(value, str):
        for name, text in replacements:
            value = value.replace(text, name)
        return STAMP.sub("<stamp>", TIME.sub("<time>", value))
    return value


def main():
    calls_file, golden_dir, mode = sys.argv[1:4]
    replacements = sorted((pair.split("=", 1) for pair in sys.argv[4:]), key=lambda p: -len(p[1]))
    tools = None
    by_tool = {}
    failures = []
    with open(calls_file, encoding="utf-8") as lines:
        records = [json.loads(line, object_pairs_hook=unique_keys) for line in lines]
    answers = "".join(record.get("text", "") for record in records)
    for number, job in enumerate(dict.fromkeys(JOB_ID.findall(answers)), 1):
        replacements += [(f"<job-{number}>", job), (f"-<job-{number}>", "-" + job[:6])]
    for number, uuid in enumerate(dict.fromkeys(UUID.findall(answers)), 1):
        replacements.insert(0, (f"<uuid-{number}>", uuid))
    for record in records:
        if "tools" in record:
            tools = record["tools"]
            continue
        entry = {"arguments": normalise(record["arguments"], replacements)}
        if "error" in record:
            entry["error"] = normalise(record["error"], replacements)
        elif record["isError"]:
            entry["isError"] = True
            entry["answer"] = normalise(record["text"], replacements)
        else:
            entry["isError"] = False
            try:
                answer = json.loads(record["text"], object_pairs_hook=unique_keys)
                varying = VARYING | VARYING_IN.get(record["tool"], set())
                entry["answer"] = normalise(answer, replacements, None, varying)
            except ValueError as error:
                failures.append(f"{record['tool']}: the answer is not strict JSON ({error}): {record['text']}")
                continue
        by_tool.setdefault(record["tool"], []).append(entry)
    if tools is None:
        sys.exit("no tools/list in the calls")
    for tool in tools:
        if tool not in by_tool:
            failures.append(f"{tool}: listed by tools/list but never called (add a call to sdk_tool_calls.cjs)")
    for tool in by_tool:
        if tool not in tools:
            failures.append(f"{tool}: called but not in tools/list")
    for name in sorted(os.listdir(golden_dir)) if os.path.isdir(golden_dir) else []:
        if name.endswith(".json") and name[:-5] not in tools:
            if mode == "update":
                os.remove(os.path.join(golden_dir, name))
            else:
                failures.append(f"{name}: golden of a tool tools/list does not have")
    os.makedirs(golden_dir, exist_ok=True)
    for tool, entries in by_tool.items():
        text = json.dumps(entries, indent=2, ensure_ascii=False) + "\n"
        golden = os.path.join(golden_dir, tool + ".json")
        if mode == "update":
            with open(golden, "w", encoding="utf-8") as out:
                out.write(text)
            continue
        expected = open(golden, encoding="utf-8").read() if os.path.exists(golden) else ""
        if text != expected:
            diff = difflib.unified_diff(expected.splitlines(True), text.splitlines(True), golden, "answered")
            failures.append(f"{tool}: differs from its golden (QUARNEL_UPDATE_GOLDEN=1 rewrites it)\n" + "".join(diff))
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"{len(by_tool)} tools answered as their goldens ({sum(map(len, by_tool.values()))} calls)")


main()
