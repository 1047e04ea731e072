"""Reads the case tables of the C++ tests, so that the Python tests run the same cases.

A table is a C++ array initialiser of rows made of string literals (u"...", with the escapes
the tests use), numbers, enumerators (Code::Name), nested braces and the few text-making
expressions the tables use: spaces(N), std::u16string(N, u'c') and "+" between texts.
"""

import re
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]

_TOKEN = re.compile(
    r"""\s*(?:
        (?P<string>u?"(?:[^"\\]|\\.)*")
      | (?P<char>u?'(?:[^'\\]|\\.)*')
      | (?P<number>\d+)
      | (?P<name>[A-Za-z_][A-Za-z_0-9]*(?:::[A-Za-z_][A-Za-z_0-9]*)*)
      | (?P<punct>[{}(),+])
      | (?P<comment>//[^\n]*)
    )""",
    re.VERBOSE,
)

_ESCAPE = re.compile(r"\\(U[0-9A-Fa-f]{8}|u[0-9A-Fa-f]{4}|x[0-9A-Fa-f]+|.)")


def _unescape(body):
    def one(match):
        e = match.group(1)
        if e[0] in "uUx":
            return chr(int(e[1:], 16))
        return {"n": "\n", "t": "\t", "r": "\r", "0": "\0"}.get(e, e)

    return _ESCAPE.sub(one, body)


def _tokens(text):
    pos = 0
    out = []
    while pos < len(text):
        if text[pos:].strip() == "":
            break
        m = _TOKEN.match(text, pos)
        if not m:
            raise ValueError(f"unreadable C++ near {text[pos:pos + 40]!r}")
        pos = m.end()
        kind = m.lastgroup
        if kind == "comment":
            continue
        value = m.group(kind)
        if kind in ("string", "char"):
            value = _unescape(value.lstrip("u")[1:-1])
        elif kind == "number":
            value = int(value)
        out.append((kind, value))
    return out


class _Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.i = 0

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else (None, None)

    def take(self, value=None):
        token = self.tokens[self.i]
        if value is not None and token[1] != value:
            raise ValueError(f"expected {value!r}, found {token[1]!r}")
        self.i += 1
        return token

    def value(self):
        """A braced list, or a sum of terms."""
        if self.peek()[1] == "{":
            self.take("{")
            items = []
            while self.peek()[1] != "}":
                items.append(self.value())
                if self.peek()[1] == ",":
                    self.take(",")
            self.take("}")
            return items
        result = self.term()
        while self.peek()[1] == "+":
            self.take("+")
            result = result + self.term()
        return result

    def term(self):
        kind, value = self.take()
        if kind in ("string", "char", "number"):
            return value
        if kind == "name" and self.peek()[1] == "(":
            self.take("(")
            args = []
            while self.peek()[1] != ")":
                args.append(self.value())
                if self.peek()[1] == ",":
                    self.take(",")
            self.take(")")
            if value == "spaces":
                return " " * args[0]
            if value == "std::u16string":
                return args[1] * args[0]
            raise ValueError(f"unknown function {value}")
        if kind == "name":
            return Enumerator(value.rsplit("::", 1)[-1])
        raise ValueError(f"unexpected {value!r}")


class Enumerator(str):
    """An enumerator such as Code::UnpairedAt, by its last name."""

    def kebab(self):
        return re.sub(r"(?<!^)(?=[A-Z])", "-", self).lower()


def table(relative_file, array):
    """The rows of the array `array` (its initialiser) in the C++ file, as nested lists."""
    text = (SOURCE_DIR / relative_file).read_text(encoding="utf-8")
    m = re.search(r"\b" + re.escape(array) + r"\[\]\s*=\s*", text)
    if not m:
        raise ValueError(f"no table {array} in {relative_file}")
    start = m.end()
    end = text.index("};", start) + 1
    return _Parser(_tokens(text[start:end])).value()
