#!/usr/bin/env python3
"""Validates JSON documents against a JSON Schema (draft 2020-12), with the
formats checked: check_json_schema.py SCHEMA DOCUMENT...

Prints one line per fault (the document, the place in it, the fault) and
ends with status 1 when there is any, 2 when the schema itself is no valid
schema or a document is no JSON, 0 when every document is valid."""

import json
import sys

import jsonschema


def main():
    if len(sys.argv) < 3:
        print("usage: check_json_schema.py SCHEMA DOCUMENT...", file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    try:
        validator_class.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        print(f"{sys.argv[1]}: not a valid schema: {error.message}")
        return 2
    validator = validator_class(schema, format_checker=validator_class.FORMAT_CHECKER)
    faults = 0
    for name in sys.argv[2:]:
        try:
            with open(name, encoding="utf-8") as f:
                document = json.load(f)
        except (OSError, ValueError) as error:
            print(f"{name}: not a JSON document: {error}")
            return 2
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
            place = "/" + "/".join(str(p) for p in error.absolute_path)
            print(f"{name}: {place}: {error.message}")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
