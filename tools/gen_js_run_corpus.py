#!/usr/bin/env python3
"""Seeds the whole-engine fuzz target from the engine's test tables.

Every table row of libs/js-engine/tests/*_test.cpp that opens with a string
(`{"source", "expected", ...}`, adjacent literals joined as the compiler
joins them) gives one seed: the row's first string, written to
<out>/<test file stem>_<n>.js. Rows of tables that are not scripts give
seeds too; the fuzzer's corpus merge keeps only the inputs that add
coverage, so they cost nothing.

Usage: tools/gen_js_run_corpus.py <out dir>
Then minimise: build-fuzz/fuzz/fuzz_js_run -merge=1 fuzz/corpus/js_run <out dir>
"""

import hashlib
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TESTS = ROOT / "libs" / "js-engine" / "tests"

SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?",
                  "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def unescape(body: str) -> bytes:
    """The bytes of an ordinary C++ narrow string literal's body."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif nxt in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        elif nxt in "uU":
            width = 4 if nxt == "u" else 8
            out += chr(int(body[i + 2:i + 2 + width], 16)).encode("utf-8", "surrogatepass")
            i += 2 + width
        else:
            out += SIMPLE_ESCAPES.get(nxt, nxt).encode("utf-8")
            i += 2
    return bytes(out)


def tokens(text: str):
    """('str', bytes) for each string literal, ('punct', c) for braces and
    commas, skipping comments and character literals."""
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2) + 2
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and not (text[i - 1].isalnum() or text[i - 1] == "_"):
            open_paren = text.index("(", i)
            delim = text[i + 2:open_paren]
            close = text.index(")" + delim + '"', open_paren)
            yield ("str", text[open_paren + 1:close].encode("utf-8"))
            i = close + len(delim) + 2
        elif c == '"':
            j = i + 1
            while text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            prefix_ok = not (text[i - 1].isalnum() or text[i - 1] == "_") or text[i - 2:i] == "u8"
            if prefix_ok:
                yield ("str", unescape(text[i + 1:j]))
            i = j + 1
        elif c == "'" and text[i - 1].isalnum():
            i += 1  # a digit separator
        elif c == "'":
            j = i + 1
            while text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c in "{},":
            yield ("punct", c)
            i += 1
        elif c in "()[];=":
            yield ("other", c)
            i += 1
        else:
            i += 1


def row_sources(text: str):
    """The first string of every row that opens with a string."""
    toks = list(tokens(text))
    for k, (kind, value) in enumerate(toks):
        if kind != "punct" or value != "{":
            continue
        parts = []
        m = k + 1
        while m < len(toks) and toks[m][0] == "str":
            parts.append(toks[m][1])
            m += 1
        if parts and m < len(toks) and toks[m] in (("punct", ","), ("punct", "}")):
            yield b"".join(parts)


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    seen = set()
    written = 0
    for path in sorted(TESTS.glob("*_test.cpp")):
        for n, source in enumerate(row_sources(path.read_text(encoding="utf-8"))):
            digest = hashlib.sha1(source).hexdigest()
            if not source or digest in seen:
                continue
            seen.add(digest)
            (out / f"{path.stem}_{n}.js").write_bytes(source)
            written += 1
    print(f"gen_js_run_corpus: {written} seeds in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
