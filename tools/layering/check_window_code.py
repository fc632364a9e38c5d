#!/usr/bin/env python3
"""Keeps the window code easy to find and change: in the folders given, no source file over 600 lines,
no function body over 120 lines, and no widget looked up at run time (findChild) except the relayout's
generic walk. Prints each breach; exit status 1 while any stands."""
import pathlib
import re
import sys

MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 120
FIND_CHILD_ALLOWED = {"Relayout.cpp"}


def strip_code(line):
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])'", "''", line)
    return re.sub(r"//.*", "", line)


def long_functions(lines):
    """Yields (first line, length, signature) of namespace-level brace blocks that are function bodies."""
    depth = 0
    scopes = []  # depths at which a namespace, class or struct was opened
    start = None
    in_comment = False
    for i, raw in enumerate(lines):
        line = raw
        if in_comment:
            if "*/" not in line:
                continue
            line = line.split("*/", 1)[1]
            in_comment = False
        line = re.sub(r"/\*.*?\*/", "", line)
        if "/*" in line:
            line, in_comment = line.split("/*", 1)[0], True
        code = strip_code(line)
        for ch in code:
            if ch == "{":
                outer = depth == (scopes[-1] if scopes else 0)
                if outer and re.search(r"\b(namespace|class|struct|union|enum)\b", code) and start is None:
                    scopes.append(depth + 1)
                elif outer and start is None:
                    start = i
                depth += 1
            elif ch == "}":
                depth -= 1
                if scopes and depth < scopes[-1]:
                    scopes.pop()
                elif start is not None and depth == (scopes[-1] if scopes else 0):
                    if i - start > MAX_FUNCTION_LINES:
                        yield start + 1, i - start, lines[start].strip()
                    start = None


def main(folders):
    breaches = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).glob("*.[ch]*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            lines = path.read_text(encoding="utf-8").split("\n")
            if len(lines) - 1 > MAX_FILE_LINES:
                print(f"{path}: {len(lines) - 1} lines (at most {MAX_FILE_LINES})")
                breaches += 1
            for first, length, signature in long_functions(lines):
                print(f"{path}:{first}: a function of {length} lines (at most {MAX_FUNCTION_LINES}): {signature}")
                breaches += 1
            if path.name not in FIND_CHILD_ALLOWED:
                for n, line in enumerate(lines, 1):
                    if "findChild" in strip_code(line):
                        print(f"{path}:{n}: looks a widget up at run time: {line.strip()}")
                        breaches += 1
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
