"""Labelled checks for the script-driven tests.

Each check prints one line, "ok    <name>" or "FAIL  <name>: <detail>", and a
failed one is remembered; the script goes on, so one run shows every fault.
run() ends the script with the summary and its exit status.
"""

import sys

failures = []


def check(name, condition, detail=""):
    """Records one labelled outcome; returns the condition."""
    print(("ok    " if condition else "FAIL  ") + name + ("" if condition else f": {detail}"), flush=True)
    if not condition:
        failures.append(name)
    return condition


def summary():
    """Prints how many checks failed; returns the exit status (0: none)."""
    print(f"{len(failures)} failed" if failures else "all passed", flush=True)
    return 1 if failures else 0


def run(main, errors, label=None):
    """Exits with main()'s status. An exception of the types in `errors` ends
    the script as one more failure, named `label` (default: its type)."""
    try:
        sys.exit(main())
    except errors as error:
        print(f"FAIL  {label or type(error).__name__}: {error}", flush=True)
        sys.exit(1)
