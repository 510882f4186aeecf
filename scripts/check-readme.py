#!/usr/bin/python3
"""Runs the README's code blocks as a new user would, and fails on the first
block that does not work.

    /usr/bin/python3 scripts/check-readme.py [--build-dir DIR] [--keep] [README]

The blocks run in order, from the top folder of a fresh copy of this checkout
(its tracked files and the untracked ones git does not ignore), with HOME an
empty folder. The copy borrows a built tree as its out/build (DIR, default
out/build; scripts/test-all.sh builds it), so that the README's commands on
out/build take that tree instead of building everything again. A block is an
indented code block (four blanks); what it holds says how it runs:

- lines beginning ">>> ": a Python session, run with doctest in the copy's
  .venv/bin/python3 when the README has made that venv, else in Debian's;
- lines beginning ">> ": an Octave session, each block in its own
  `octave-cli --no-history`, which must end without an error;
- anything else: shell commands, run by bash with -e and pipefail; the
  environment a block exports goes on to the next (PATH after an install).

An HTML comment in the line just before a block changes that:

    <!-- check-readme: skip WHY -->      the block is not run; WHY is shown
    <!-- check-readme: file PATH -->     the block shows the file PATH (in the
                                         copy, line ends made LF), compared
                                         byte for byte

A block that runs `pip install` must leave no file in the copy but the venv.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!--\s*check-readme:\s*(skip|file)\s*(.*?)\s*-->\s*$")


def blocks_of(text):
    """Yields (line number, mark, code) for each indented code block."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        starts_block = lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip())
        if not starts_block:
            i += 1
            continue
        first = i
        code = []
        while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
            code.append(lines[i][4:])
            i += 1
        # The mark stands in the last line before the blank line above the block.
        before = lines[first - 2] if first >= 2 else ""
        found = MARK.match(before)
        mark = (found.group(1), found.group(2)) if found else None
        # One block may hold a command and then, after a blank line, a session
        # of another kind: each part runs as its own kind.
        parts = []  # [line number, kind, lines]
        for offset, line in enumerate(code):
            if not line.strip():
                if parts:
                    parts[-1][2].append(line)
                continue
            kind = kind_of(line)
            starts_part = not parts or (not parts[-1][2][-1].strip() and parts[-1][1] != kind)
            if starts_part:
                parts.append([first + offset + 1, kind, []])
            parts[-1][2].append(line)
        for number, _, part in parts:
            while not part[-1].strip():
                part.pop()
            yield number, mark, "\n".join(part) + "\n"


def kind_of(line):
    if line.startswith(">>> "):
        return "python"
    if line.startswith(">> "):
        return "octave"
    return "shell"


def copy_checkout(root, destination):
    """The tracked files and the untracked ones that git does not ignore."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for path in sorted(set(listed.decode().split("\0")) - {""}):
        source = os.path.join(root, path)
        if not os.path.lexists(source):  # deleted but not yet committed
            continue
        target = os.path.join(destination, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)


def files_under(folder, leave_out):
    found = set()
    for top, folders, files in os.walk(folder):
        folders[:] = [f for f in folders if os.path.join(top, f) not in leave_out]
        found.update(os.path.relpath(os.path.join(top, f), folder) for f in files)
    return found


class Runner:
    def __init__(self, checkout, home):
        self.checkout = checkout
        self.scratch = os.path.dirname(checkout)
        self.environment = dict(os.environ, HOME=home)
        # The user's own settings stay out of the copy's run.
        for name in ("PYTHONPATH", "VIRTUAL_ENV", "OCTAVE_PATH"):
            self.environment.pop(name, None)

    def run(self, command, **options):
        return subprocess.run(command, cwd=self.checkout, env=self.environment,
                              stdin=subprocess.DEVNULL, **options)

    def shell(self, code):
        saved = os.path.join(self.scratch, "environment")
        script = ("set -eo pipefail\n" + code +
                  f"\nenv -0 > {saved!r}\n")
        before = None
        if re.search(r"\bpip install\b", code):
            venv = os.path.join(self.checkout, ".venv")
            before = files_under(self.checkout, {venv})
        if self.run(["bash", "-c", script]).returncode != 0:
            return "the commands failed"
        with open(saved, "rb") as stream:
            pairs = stream.read().decode().split("\0")
        self.environment = dict(pair.split("=", 1) for pair in pairs if "=" in pair)
        if before is not None:
            after = files_under(self.checkout, {os.path.join(self.checkout, ".venv")})
            if after != before:
                return ("pip install changed the source tree: " +
                        ", ".join(sorted(after ^ before)[:10]))
        return None

    def doctest(self, code, number):
        venv_python = os.path.join(self.checkout, ".venv", "bin", "python3")
        python = venv_python if os.path.exists(venv_python) else "/usr/bin/python3"
        session = os.path.join(self.scratch, f"readme-{number}.txt")
        with open(session, "w", encoding="utf-8") as stream:
            stream.write(code)
        print(f"   ({os.path.relpath(python, self.checkout)} -m doctest)", flush=True)
        if self.run([python, "-m", "doctest", session]).returncode != 0:
            return "the Python session gave other results"
        return None

    def octave(self, code, number):
        if not shutil.which("octave-cli"):
            print("   skipped: octave-cli is not installed", flush=True)
            return None
        script = os.path.join(self.scratch, f"readme_{number}.m")
        with open(script, "w", encoding="utf-8") as stream:
            stream.write("\n".join(line[3:] if line.startswith(">> ") else line
                                   for line in code.split("\n")))
        result = self.run(["octave-cli", "--no-history", "--quiet", script],
                          stderr=subprocess.PIPE, text=True)
        sys.stderr.write(result.stderr)
        if result.returncode != 0 or "error:" in result.stderr:
            return "the Octave session failed"
        return None

    def file(self, code, path):
        try:
            with open(os.path.join(self.checkout, path), "rb") as stream:
                held = stream.read().replace(b"\r\n", b"\n").decode("utf-8", "replace")
        except OSError as error:
            return f"cannot read {path}: {error.strerror}"
        if held != code:
            return f"{path} holds\n{held}"
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("readme", nargs="?", default="README.md")
    parser.add_argument("--build-dir", default="out/build")
    parser.add_argument("--keep", action="store_true", help="keep the copy and show where")
    arguments = parser.parse_args()
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True, text=True,
                          capture_output=True, cwd=os.path.dirname(os.path.abspath(__file__)),
                          ).stdout.strip()
    build_dir = os.path.abspath(os.path.join(root, arguments.build_dir))
    if not os.path.isfile(os.path.join(build_dir, "CMakeCache.txt")):
        sys.exit(f"check-readme.py: no build tree in {build_dir} (scripts/test-all.sh builds it)")
    with open(os.path.join(root, arguments.readme), encoding="utf-8") as stream:
        blocks = list(blocks_of(stream.read()))

    scratch = tempfile.mkdtemp(prefix="plenvik-readme-")
    checkout = os.path.join(scratch, "plenvik")
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    copy_checkout(root, checkout)
    os.makedirs(os.path.join(checkout, "out"), exist_ok=True)
    os.symlink(build_dir, os.path.join(checkout, "out", "build"))
    runner = Runner(checkout, home)
    failure = None
    try:
        for number, mark, code in blocks:
            first = code.split("\n", 1)[0]
            print(f"== {arguments.readme}:{number}: {first}", flush=True)
            if mark and mark[0] == "skip":
                print(f"   skipped: {mark[1]}", flush=True)
                problem = None
            elif mark and mark[0] == "file":
                problem = runner.file(code, mark[1])
            elif first.startswith(">>> "):
                problem = runner.doctest(code, number)
            elif first.startswith(">> "):
                problem = runner.octave(code, number)
            else:
                problem = runner.shell(code)
            if problem:
                failure = f"{arguments.readme}:{number}: {problem}"
                break
    finally:
        if arguments.keep:
            print(f"The copy is kept in {checkout}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    if failure:
        print(f"check-readme.py: FAILED at {failure}", file=sys.stderr)
        return 1
    print(f"check-readme.py: all {len(blocks)} blocks of {arguments.readme} work as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
