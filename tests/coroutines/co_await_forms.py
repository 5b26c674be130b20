#!/usr/bin/env python3
"""Finds co_await in the forms g++ 12 compiles wrongly, so that none comes back.

g++ 12 mishandles a co_await whose evaluation is conditional within one full expression: in either
branch of a conditional operator, or in the right operand of && or || (a refused replace read its error
text after it was freed, then freed it twice). Its bug reports name a lambda in the same expression as a
co_await too (a capture destroyed twice). A co_await stands alone as a statement or as a local's
initialiser; a choice between awaits is an if.

Usage: co_await_forms.py FILE_OR_FOLDER...   exits 1 and names each place found.
       co_await_forms.py --planted FILE      checks the checker: the places found must be exactly the
                                             lines marked "// planted" in FILE.
"""
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}

LITERAL_OR_COMMENT = re.compile(
    r'R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"'  # raw string
    r'|"(?:\\.|[^"\\\n])*"'  # string
    r"|'(?:\\.|[^'\\\n])*'"  # character
    r"|//[^\n]*"  # line comment
    r"|/\*.*?\*/",  # block comment
    re.S,
)
CO_AWAIT = re.compile(r"\bco_await\b")
LOGICAL = re.compile(r"\s(?:&&|\|\|)\s|\band\b|\bor\b")
# A lambda introducer: brackets not following a name, a closing bracket or parenthesis (a subscript) and
# not doubled (an attribute), followed by its parameters, body, specifier or return type.
LAMBDA = re.compile(r"(?<![\w\])\[])\[(?!\[)[^\[\]]*\]\s*(?:\(|\{|mutable\b|->)")


def blanked(text):
    """The text with literals and comments replaced by spaces, newlines kept, so offsets stay lines."""
    return LITERAL_OR_COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


CONTROL = re.compile(r"\b(?:if|while|for|switch)\s*(?:constexpr\s*)?\(")


def headers_split(code):
    """The code with the parentheses of each if, while, for and switch turned into ";", so that the
    condition, its init-statement and the controlled statement are each a piece of their own."""
    chars = list(code)
    for match in CONTROL.finditer(code):
        open_at = match.end() - 1
        depth = 0
        for i in range(open_at, len(code)):
            if code[i] == "(":
                depth += 1
            elif code[i] == ")":
                depth -= 1
                if depth == 0:
                    chars[open_at] = chars[i] = ";"
                    break
    return "".join(chars)


def statements(code):
    """(start offset, text) of each piece between ; { and }."""
    code = headers_split(code)
    start = 0
    for match in re.finditer(r"[;{}]", code):
        yield start, code[start : match.start()]
        start = match.end()
    yield start, code[start:]


def findings(text):
    """(line, reason) of each co_await in a form the compiler gets wrong."""
    code = blanked(text)
    found = []
    for start, piece in statements(code):
        awaits = [m.start() for m in CO_AWAIT.finditer(piece)]
        if not awaits:
            continue
        first_line = code.count("\n", 0, start + awaits[0]) + 1
        if "?" in piece:
            found.append((first_line, "co_await and a conditional operator in one expression"))
            continue
        logical = [m.start() for m in LOGICAL.finditer(piece)]
        if logical and any(a > logical[0] for a in awaits):
            found.append((first_line, "co_await in the right operand of && or ||"))
            continue
        if LAMBDA.search(piece):
            found.append((first_line, "co_await and a lambda in one expression"))
    return found


def sources(paths):
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            yield from sorted(p for p in path.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())
        else:
            yield path


def check_tree(paths):
    count = 0
    for path in sources(paths):
        for line, reason in findings(path.read_text(encoding="utf-8", errors="replace")):
            print(f"{path}:{line}: {reason}")
            count += 1
    print(f"{count} co_await in a form g++ 12 compiles wrongly")
    return 1 if count else 0


def check_planted(path):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    planted = {n for n, line in enumerate(text.splitlines(), 1) if "// planted" in line}
    found = {line for line, _ in findings(text)}
    for line in sorted(planted - found):
        print(f"{path}:{line}: planted but not found")
    for line in sorted(found - planted):
        print(f"{path}:{line}: found but not planted")
    if not planted:
        print(f"{path}: nothing planted")
        return 1
    print(f"{len(planted & found)} of {len(planted)} planted forms found, {len(found - planted)} false")
    return 0 if found == planted else 1


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--planted":
        sys.exit(check_planted(sys.argv[2]))
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(check_tree(sys.argv[1:]))
