#!/usr/bin/env python3
"""Every script of the given page folders parses as ECMAScript 5 and uses none of the
later library calls these pages could reach for: on Windows they run in the system's
WebBrowser control, IE11 at best.

Usage: es5_check.py FOLDER...   (looks at *.html, inline scripts and on* attributes, and *.js)
"""

import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ACORN = shutil.which("acorn")

# Page templates the servers fill in, e.g. {{HAD}} and @KIND@: blanked to a number of
# the same length so that columns still match the file.
PLACEHOLDER = re.compile(r"\{\{[A-Z_]+\}\}|@[A-Z_]+@")

SCRIPT_TYPES = ("", "text/javascript", "application/javascript")


class Scripts(html.parser.HTMLParser):
    """Inline script blocks and event handler attributes, with the line each starts on."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []  # (line, column, text, what)
        self.problems = []
        self._in_script = False

    def handle_starttag(self, tag, attrs):
        line, column = self.getpos()
        raw = self.get_starttag_text()
        for name, value in attrs:
            if name.startswith("on") and value:
                # A handler's text is the body of a function of event.
                wrapper = "(function (event) {"
                at = re.search(r"\s" + re.escape(name) + r"\s*=\s*[\"']?", raw, re.I)
                before = raw[:at.end()] if at else ""
                if "\n" in before:
                    where = (line + before.count("\n"), len(before) - before.rfind("\n") - 1)
                else:
                    where = (line, column + len(before))
                self.found.append((where[0], where[1] - len(wrapper), wrapper + value + "\n})",
                                   "the " + name + " attribute"))
        if tag != "script":
            return
        attributes = dict(attrs)
        kind = (attributes.get("type") or "").strip().lower()
        if kind == "module":
            self.problems.append((line, "a module script, which IE11 does not run"))
        self._in_script = "src" not in attributes and kind in SCRIPT_TYPES

    def handle_endtag(self, tag):
        if tag == "script":
            self._in_script = False

    def handle_data(self, data):
        if self._in_script:
            line, column = self.getpos()
            self.found.append((line, column, data, "a script"))


def acorn(args, paths):
    return subprocess.run([ACORN, "--ecma5", *args, "--", *paths], capture_output=True,
                          text=True)


def first_error(paths):
    """None when every file parses, else (path, line, column, message) of the first error."""
    out = acorn(["--silent"], paths)
    if out.returncode == 0:
        return None
    message = (out.stderr or out.stdout).strip()
    for path in paths:
        at = re.search(r"\(" + re.escape(path) + r" (\d+):(\d+)\)\s*$", message)
        if at:
            return path, int(at.group(1)), int(at.group(2)), message[:at.start()].strip()
    sys.exit("acorn: " + message)


def tokens(paths):
    """Each file's tokens, as (label, value, offset)."""
    out = acorn(["--tokenize", "--compact"], paths)
    if out.returncode != 0:
        sys.exit("acorn could not read the tokens of what it parsed: " + out.stderr)
    files = [[]]
    for t in json.loads(out.stdout):
        if t["type"]["label"] == "eof":
            files.append([])
        else:
            files[-1].append((t["type"]["label"], t.get("value"), t["start"]))
    return files[:len(paths)]


def is_name(token, *names):
    # Keywords such as catch are property names too, labelled as themselves.
    return token[0] in ("name", token[1]) and (not names or token[1] in names)


def is_dot_call(toks, i, *names):
    """toks[i] is `.name(` for one of names."""
    return (toks[i][0] == "." and i + 2 < len(toks) and is_name(toks[i + 1], *names)
            and toks[i + 2][0] == "(")


def closing(toks, i):
    """The index of the ")" that closes the "(" at toks[i]."""
    depth = 0
    for j in range(i, len(toks)):
        if toks[j][0] == "(":
            depth += 1
        elif toks[j][0] == ")":
            depth -= 1
            if depth == 0:
                return j
    return len(toks) - 1


def opening(toks, i):
    """The index of the "(" that the ")" at toks[i] closes."""
    depth = 0
    for j in range(i, -1, -1):
        if toks[j][0] == ")":
            depth += 1
        elif toks[j][0] == "(":
            depth -= 1
            if depth == 0:
                return j
    return 0


def promised(toks, i, asked):
    """The call that ends at toks[i] surely gives a promise: one of a then, or of a global
    the script asked for first."""
    callee = toks[opening(toks, i) - 1]
    return is_name(callee) and (callee[1] == "then" or callee[1] in asked)


def missing_calls(toks):
    """(offset, what) for each use of a call that parses as ES5 but that IE11 lacks."""
    found = []
    # A global the script first asks the browser for, as window.X or typeof X, has its
    # fallback beside it.
    asked = set()
    for i in range(len(toks) - 2):
        if (is_name(toks[i], "window") and toks[i + 1][0] == "." and
                (i + 3 >= len(toks) or toks[i + 3][0] != "(")):
            asked.add(toks[i + 2][1])
        elif is_name(toks[i], "typeof"):
            asked.add(toks[i + 1][1])
    for i, tok in enumerate(toks):
        after = toks[i + 1] if i + 1 < len(toks) else ("", None, 0)
        before = toks[i - 1] if i > 0 else ("", None, 0)
        if is_name(tok) and tok[1] in asked:
            continue
        if is_name(tok, "fetch") and after[0] == "(":
            found.append((tok[2], "fetch(): IE11 has only XMLHttpRequest"))
        elif is_name(tok, "Promise", "URLSearchParams"):
            found.append((tok[2], tok[1] + ": not in IE11"))
        elif tok[0] == "new" and is_name(after, "URL", "CustomEvent") and after[1] not in asked:
            found.append((tok[2], "new " + after[1] + "(): not a constructor in IE11"))
        elif before[0] != "." and (
                (is_name(tok, "Array") and is_dot_call(toks, i + 1, "from", "of")) or
                (is_name(tok, "Object") and is_dot_call(toks, i + 1, "assign", "entries",
                                                        "values")) or
                (is_name(tok, "Math") and is_dot_call(toks, i + 1, "hypot", "trunc"))):
            found.append((tok[2], tok[1] + "." + toks[i + 2][1] + "(): not in IE11"))
        elif is_dot_call(toks, i, "includes", "startsWith", "endsWith", "replaceAll", "find",
                         "findIndex"):
            found.append((tok[2], "." + after[1] + "(): not in IE11"))
        elif is_dot_call(toks, i, "remove") and i + 3 < len(toks) and toks[i + 3][0] == ")":
            found.append((tok[2], "element.remove(): not in IE11"))
        elif is_dot_call(toks, i, "catch", "finally"):
            found.append((tok[2], "." + after[1] + "() of a promise: IE11 has none"))
        elif is_dot_call(toks, i, "then") and before[0] == ")" and not promised(toks, i - 1,
                                                                                 asked):
            # Straight on a call's result: where IE11 gives no promise this throws.
            found.append((tok[2], ".then() on what a call returned, without asking "
                                  "whether it is a promise"))
        elif is_dot_call(toks, i, "querySelectorAll"):
            end = closing(toks, i + 2)
            if is_dot_call(toks, end + 1, "forEach"):
                found.append((tok[2], "forEach on a NodeList: not in IE11"))
    return found


class Script:
    def __init__(self, path, line, column, text, what):
        self.path, self.line, self.column, self.what = path, line, column, what
        self.text = PLACEHOLDER.sub(lambda m: "0".ljust(len(m.group(0))), text)

    def where(self, line, column):
        """The page's line and column of a 1-based place in the script."""
        if line == 1:
            return self.line, self.column + column
        return self.line + line - 1, column


def scripts_of(path, report):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if path.endswith(".js"):
        return [Script(path, 1, 0, text, "the file")]
    parser = Scripts()
    parser.feed(text)
    parser.close()
    for line, problem in parser.problems:
        report(path, line, 0, problem)
    return [Script(path, *found) for found in parser.found]


def check(scripts, scratch, report):
    files = {}
    for n, script in enumerate(scripts):
        name = os.path.join(scratch, "%03d.js" % n)
        with open(name, "w", encoding="utf-8") as f:
            f.write(script.text)
        files[name] = script
    # One acorn for all of them, again past each that fails.
    parsing = list(files)
    while parsing:
        error = first_error(parsing)
        if not error:
            break
        name, line, column, message = error
        script = files[name]
        report(script.path, *script.where(line, column + 1),
               "%s is not ECMAScript 5: %s" % (script.what, message))
        parsing.remove(name)
    if not parsing:
        return
    for name, toks in zip(parsing, tokens(parsing)):
        script = files[name]
        for offset, problem in missing_calls(toks):
            before = script.text[:offset]
            line = before.count("\n") + 1
            column = len(before) - before.rfind("\n")
            report(script.path, *script.where(line, column), problem)


def main(folders):
    if not folders:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not ACORN:
        print("acorn is not installed (Debian's node-acorn)", file=sys.stderr)
        return 2
    problems = []  # (path, line, column or 0, what)
    report = lambda *problem: problems.append(problem)
    pages = []
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            pages += [os.path.join(root, name) for name in sorted(files)
                      if name.endswith((".html", ".htm", ".js"))]
    if not pages:
        print("no pages under " + " ".join(folders), file=sys.stderr)
        return 1
    scripts = [script for page in pages for script in scripts_of(page, report)]
    with tempfile.TemporaryDirectory(prefix="es5-check-") as scratch:
        check(scripts, scratch, report)
    for path, line, column, what in sorted(problems, key=lambda p: (pages.index(p[0]),) + p[1:]):
        print("%s:%d:%s %s" % (path, line, "%d:" % column if column else "", what))
    print("%d files, %d scripts, %d problems" % (len(pages), len(scripts), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
