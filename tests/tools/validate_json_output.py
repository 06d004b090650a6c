#!/usr/bin/env python3
"""Checks JSON that timing-adjust printed against its JSON Schema.

Usage: validate_json_output.py SCHEMA PATH...

Each PATH is a file, or a folder whose *.json files are checked. A file holds
one JSON document, or JSON Lines (one object a line). Exit status: 0 when
every object is valid, 1 when one is not (each named on standard error), 77
when there is no file to check.
"""
import json
import pathlib
import sys

import jsonschema
import jsonschema.exceptions
import jsonschema.validators

NOTHING_TO_CHECK = 77


def documents(path):
    """(where, value) of every document in the file."""
    text = path.read_text(encoding="utf-8")
    try:
        return [(str(path), json.loads(text))]
    except json.JSONDecodeError:
        lines = [(n, line) for n, line in enumerate(text.splitlines(), 1) if line.strip()]
        if len(lines) < 2:
            raise
        return [("%s:%d" % (path, n), json.loads(line)) for n, line in lines]


def where_in(error):
    return "$" + "".join("[%d]" % p if isinstance(p, int) else ".%s" % p for p in error.absolute_path)


def message_of(error):
    """The validator's message, or the rule broken where the message would
    print a whole report."""
    if len(error.message) <= 200:
        return error.message
    return "breaks %s %s" % (error.validator, json.dumps(error.validator_value)[:200])


def branch_of(schema, value):
    """The one object definition the value claims to be, by its command and
    whether it holds an error: checked alone, it names the fault exactly."""
    if not isinstance(value, dict) or value.get("command") not in ("engine", "dp"):
        return None
    name = value["command"] + ("_error" if "error" in value else "_report")
    if name not in schema.get("$defs", {}):
        return None
    branch = {k: v for k, v in schema.items() if k != "oneOf"}
    branch["$ref"] = "#/$defs/" + name
    return branch


def faults(schema, validator_class, value):
    validator = validator_class(schema)
    if validator.is_valid(value):
        return []
    branch = branch_of(schema, value)
    errors = list(validator_class(branch).iter_errors(value)) if branch else []
    if not errors:
        errors = [jsonschema.exceptions.best_match(validator.iter_errors(value))]
    # The deepest first: inside the branch, the field at fault.
    leaves = []
    for error in errors:
        while error.context:
            error = jsonschema.exceptions.best_match(error.context)
        leaves.append(error)
    return ["%s: %s" % (where_in(e), message_of(e)) for e in leaves]


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    schema = json.loads(pathlib.Path(argv[1]).read_text(encoding="utf-8"))
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    files = []
    for name in argv[2:]:
        path = pathlib.Path(name)
        files += sorted(path.glob("*.json")) if path.is_dir() else [path] if path.exists() else []
    if not files:
        print("no JSON output to check in " + " ".join(argv[2:]), file=sys.stderr)
        return NOTHING_TO_CHECK
    invalid = 0
    for path in files:
        try:
            found = documents(path)
        except (ValueError, UnicodeDecodeError) as e:
            print("%s: not JSON: %s" % (path, e), file=sys.stderr)
            invalid += 1
            continue
        for where, value in found:
            for fault in faults(schema, validator_class, value):
                print("%s: %s" % (where, fault), file=sys.stderr)
                invalid += 1
    print("%d file(s) checked against %s, %d fault(s)" % (len(files), argv[1], invalid))
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
