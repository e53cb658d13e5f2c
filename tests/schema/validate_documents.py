#!/usr/bin/env python3
"""Runs the real programs on a few player files and validates every JSON
document they write against the schemas in docs/schema.

    validate_documents.py BIN_DIR SCHEMA_DIR

Exits 0 when every document validates and every kind the schemas describe
was met, 1 otherwise, and 77 (skipped) where python3-jsonschema is missing;
with CI=true a missing python3-jsonschema fails.
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    if os.environ.get("CI") == "true":
        print("python3-jsonschema is not installed, and in CI a skip is a failure")
        sys.exit(1)
    print("python3-jsonschema is not installed: the documents are not validated")
    sys.exit(77)

bin_dir, schema_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []
documents = {"check-report": 0, "plyview-record": 0, "plyview-diff": 0}
seen = set()  # what the documents held: check kinds, diff statuses, forms


def validator(name):
    with open(os.path.join(schema_dir, name + ".schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


validators = {name: validator(name) for name in documents}


def run(directory, program, *arguments, path=True, statuses=(0,)):
    env = dict(os.environ, PATH=bin_dir if path else "/nonexistent")
    r = subprocess.run([os.path.join(bin_dir, program), *arguments], cwd=directory, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode not in statuses:
        failures.append(f"{program} {' '.join(arguments)}: status {r.returncode}, expected {statuses}: "
                        f"{r.stderr.decode(errors='replace')}")
    return r.stdout.decode("utf-8")


def validate(kind, what, text):
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        failures.append(f"{what}: not JSON: {e}")
        return None
    errors = list(validators[kind].iter_errors(doc))
    if errors:
        # The error deepest in the document, through the schema's oneOf forms.
        e = jsonschema.exceptions.best_match(errors)
        while e.context:
            e = max(e.context, key=lambda c: len(c.absolute_path))
        failures.append(f"{what}: not a {kind} document: at /{'/'.join(map(str, e.absolute_path))}: "
                        f"{e.message[:300]}")
    documents[kind] += 1
    return doc


def check_report(directory, program, *arguments, path=True, statuses=(0,)):
    what = f"{program} --check --json {' '.join(arguments)} ({os.path.basename(directory)})"
    doc = validate("check-report", what, run(directory, program, "--check", "--json", *arguments,
                                             path=path, statuses=statuses))
    if doc:
        for c in doc.get("checks", []):
            seen.add(("check", c.get("check"), c.get("ok")))
        if doc.get("findings"):
            seen.add("findings")


def records(directory, *arguments):
    what = f"plyview --json {' '.join(arguments)} ({os.path.basename(directory)})"
    lines = run(directory, "plyview", "--json", *arguments, "PLAYERS.QZT").splitlines()
    if not lines:
        failures.append(f"{what}: no records")
    for i, line in enumerate(lines):
        doc = validate("plyview-record", f"{what}, line {i + 1}", line)
        if doc:
            seen.add(("layout", doc.get("layout")))


def diff(directory, *arguments):
    what = f"plyview --diff --json {' '.join(arguments)} ({os.path.basename(directory)})"
    doc = validate("plyview-diff", what, run(directory, "plyview", "--diff", "--json", *arguments))
    if doc:
        form = "differences" if "differences" in doc else "fields"
        seen.add(("diff", form))
        for f in doc.get(form, []):
            seen.add(("status", form, f.get("status")))
            if "map" in f:
                seen.add("map")
            if "new_field" in f:
                seen.add("new_field")


with tempfile.TemporaryDirectory() as scratch:
    def players(name, count=3):
        d = os.path.join(scratch, name)
        os.mkdir(d)
        run(d, "make-players", "PLAYERS.QZT", str(count))
        return d

    # A clean source file, as both converters judge it; without PLAYERS.BAK
    # and with one left over; with no command.com on PATH.
    clean = players("clean")
    for program in ("plyconva", "plyconvb"):
        check_report(clean, program)
    check_report(clean, "plyconva", path=False, statuses=(3,))
    with open(os.path.join(clean, "PLAYERS.BAK"), "wb") as f:
        f.write(b"\0" * 100)
    check_report(clean, "plyconva")
    records(clean)
    records(clean, "--record", "1", "--fields", "Value19,FirstTable[*].Code509,Bytes98,Text6")
    records(clean, "--fields", "Bytes98[*]")

    # No player file at all.
    empty = os.path.join(scratch, "empty")
    os.mkdir(empty)
    check_report(empty, "plyconvb", statuses=(2,))

    # A field out of range.
    bad = players("bad")
    run(bad, "plyedit", "--record", "1", "--force", "--set", "SecondTable[2].Code471=9", "PLAYERS.QZT")
    check_report(bad, "plyconva", statuses=(201,))

    # Converted files, A and B, kept beside their originals; the diffs over
    # every record and for one record; a converted file checked (65), and
    # one mended by plyedit, still converted.
    for program, layout in (("plyconva", "a"), ("plyconvb", "b")):
        d = players("converted-" + layout)
        run(d, program, "--keep-original")
        check_report(d, program, statuses=(65,))
        # Forced through as source records, a converted file may hold fields
        # out of range.
        check_report(d, program, "--force", statuses=(0, 201))
        records(d)
        records(d, "--record", "0-1", "--fields", "FirstTable[*].Code509")
        diff(d, "PLAYERS.OLD", "PLAYERS.QZT")
        diff(d, "--record", "0", "PLAYERS.OLD", "PLAYERS.QZT")
        run(d, "plyedit", "--layout", layout, "--record", "0", "--set", "Value19=7", "PLAYERS.QZT")
        check_report(d, program, statuses=(65,))
        records(d, "--record", "0")
        diff(d, "--record", "0", "PLAYERS.OLD", "PLAYERS.QZT")

wanted = {("check", kind, True) for kind in
          ("PLAYERS.QZT", "layout", "fields", "PLAYERS.BAK", "access", "room", "command.com", "check")}
wanted |= {("check", "fields", False), ("check", "layout", False), ("check", "command.com", False), "findings"}
wanted |= {("layout", layout) for layout in ("source", "a", "b")}
wanted |= {("diff", "fields"), ("diff", "differences"), "map", "new_field"}
wanted |= {("status", "fields", s) for s in ("same", "changed", "only_old", "only_new")}
wanted |= {("status", "differences", s) for s in ("changed", "only_old")}
for w in sorted(map(str, wanted - seen)):
    failures.append(f"no document held {w}: the states run no longer reach it")

for f in failures:
    print(f)
print(f"validated: {documents}")
sys.exit(1 if failures else 0)
