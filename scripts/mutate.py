#!/usr/bin/env python3
"""Mutation run: small faults planted one at a time in the plug-in's sources, each against the
test programs that cover them; a mutant the tests let pass is a survivor to look at.

    scripts/mutate.py                          # src/files, src/platform, src/diagnostics, 4 workers
    scripts/mutate.py src/platform             # one folder (or a file: src/files/write_file.cpp)
                                               # (a folder: its .cpp files and its HEADERS)
    scripts/mutate.py --list src/platform      # the mutants only, nothing built
    scripts/mutate.py --workers 2 --report build/mutate/report.txt

Operators: relational (== != < <= > >=), logical (&& ||, a dropped !), arithmetic (+ -, ++ --,
+= -=, << >>, & |), constants (an integer literal +1 and -1, true and false swapped) and deleted
statements (a one-line statement, an if with its statement, a return, a break or a continue).

Each worker (at most 4) has a copy of the tree and a build folder of its own under
build/mutate/; a mutant is built there with the native configuration's warnings as errors (one
that does not build counts as stillborn, not as a mutant) and run against the test programs of
its folder (PROGRAMS below), each with the environment the test command gives it (the build's
stand-in `date` first on PATH). A program that fails, crashes or overruns its time kills the
mutant. scripts/mutate-equivalent.txt names the mutants that no test can tell from the original,
each with why; they are left out of the kill rate. The report lists every survivor.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_TARGETS = ["src/files", "src/platform", "src/diagnostics"]
EQUIVALENT_FILE = ROOT / "scripts" / "mutate-equivalent.txt"
MAX_WORKERS = 4

# The test programs that cover each folder, the quickest and likeliest killers first.
_FILES = ["tests/files/files_tests", "tests/files/trusted_writers_tests",
          "tests/files/request_file_faults_tests", "tests/files/request_claims_tests",
          "tests/scheduler/scheduler_tests", "tests/perf/allocation_tests",
          "tests/perf/fast_paths_tests", "tests/files/request_sweep_tests",
          "tests/scheduler/concurrent_requests_tests"]
PROGRAMS = {
    "src/files": _FILES,
    "src/platform": ["tests/platform/platform_tests", "tests/surface/log_setting_tests"] + _FILES,
    "src/diagnostics": ["tests/surface/log_setting_tests", "tests/files/trusted_writers_tests",
                        "tests/analyser/analyser_tests"] + _FILES,
}

NOT_SANITIZED = {"tests/perf/allocation_tests"}

# Headers that hold code of their own (not only declarations), mutated with their folder's sources.
HEADERS = ["src/diagnostics/pattern.h"]

# What is copied into a worker's tree.
TREE = ["CMakeLists.txt", "CMakePresets.json", "cmake", "src", "include", "testkit", "tests",
        "tools", "testbed", "fuzz", "bench", "docs", "debian", "scripts", ".clang-format", ".clang-tidy"]

CONFIGURE = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_C_COMPILER=gcc",
             "-DCMAKE_CXX_COMPILER=g++", "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG",
             "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG", "-DDRV0960_WERROR=ON"]
# With --sanitize, as the sanitize configuration builds: a mutant that reads or writes past a
# buffer is killed where the plain build lets it pass.
SANITIZERS = "-fno-omit-frame-pointer -fsanitize=address,undefined,float-cast-overflow " \
             "-fno-sanitize-recover=all"
SANITIZE = ["-DDRV0960_SANITIZED=ON", "-DCMAKE_C_FLAGS=" + SANITIZERS,
            "-DCMAKE_CXX_FLAGS=" + SANITIZERS,
            "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined",
            "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"]

BUILD_TIMEOUT = 300
RUN_TIMEOUT_MIN = 20

# ---- Mutants --------------------------------------------------------------------------------

OPERATORS = ["<<=", ">>=", "->", "::", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=",
             "<<", ">>", "*=", "/=", "|=", "&=", "^=", "%=", "<", ">", "+", "-", "!", "&", "|",
             "*", "/", "%", "^", "~", "=", "?", ":", ";", ",", ".", "(", ")", "[", "]", "{", "}"]
SWAPS = {"==": ["!="], "!=": ["=="], "<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"],
         "&&": ["||"], "||": ["&&"], "++": ["--"], "--": ["++"], "+=": ["-="], "-=": ["+="],
         "<<": [">>"], ">>": ["<<"], "+": ["-"], "-": ["+"], "&": ["|"], "|": ["&"]}
BINARY_ONLY = {"+", "-", "&", "|", "<", ">", "<<", ">>"}  # with a space on either side
RELATIONAL = {"==", "!=", "<", "<=", ">", ">="}
LOGICAL = {"&&", "||"}
TOKEN = re.compile(r"[A-Za-z_]\w*|0[xX][0-9A-Fa-f]+[uUlL]*|\d+[uUlL]*|" +
                   "|".join(re.escape(o) for o in OPERATORS))
NUMBER = re.compile(r"(0[xX][0-9A-Fa-f]+|\d+)([uUlL]*)$")
# Lines that are no statement to delete, or whose deletion does not build (a declaration).
SKIPPED = {"for", "case", "default", "using", "namespace", "struct", "class", "enum", "template",
           "typedef", "}", "{", "else"}
DECLARATION = re.compile(r"(?!(return|if|while|do|goto|delete)\b)[\w:<>,*&\s]+?[\s*&]\w+(\[[^]]*\])*\s*[=;{(\[]")


class Mutant:
    def __init__(self, path, line, col, kind, old, new, text):
        self.path, self.line, self.col = path, line, col
        self.kind, self.old, self.new, self.text = kind, old, new, text
        self.occurrence = 0  # which such change of this line's text it is
        self.outcome, self.detail = None, ""

    def key(self):
        return "{} | {} | {} -> {} | #{} | {}".format(self.path, self.kind, self.old, self.new,
                                                     self.occurrence, self.text.strip())

    def where(self):
        return "{}:{}:{}".format(self.path, self.line, self.col + 1)


def code_mask(text):
    """Per character: True where it is code, not a comment, a literal or a preprocessor line."""
    mask = [True] * len(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = text.find("\n", i)
            j = n if j < 0 else j
            mask[i:j] = [False] * (j - i)
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            i += 1
            continue
        mask[i:j] = [False] * (j - i)
        i = j
    return mask


def operand_end(token):
    return bool(re.match(r"[A-Za-z_0-9]", token)) or token in (")", "]")


def token_mutants(path, text, mask):
    found = []
    starts = [0] + [i + 1 for i, c in enumerate(text) if c == "\n"]
    tokens = []
    for m in TOKEN.finditer(text):
        if all(mask[m.start():m.end()]):
            tokens.append((m.start(), m.group()))
    for k, (pos, tok) in enumerate(tokens):
        prev = tokens[k - 1][1] if k > 0 else ""
        changes = []
        if tok in SWAPS:
            spaced = text[pos - 1:pos] == " " and text[pos + len(tok):pos + len(tok) + 1] == " "
            if tok in BINARY_ONLY and not (operand_end(prev) and spaced):
                continue  # a sign, a reference, a pointer or a template's bracket
            if tok in ("++", "--") and prev == "operator":
                continue
            kind = "relational" if tok in RELATIONAL else "logical" if tok in LOGICAL else "arithmetic"
            changes = [(tok, r, kind) for r in SWAPS[tok]]
        elif tok == "!":
            changes = [("!", "", "logical")]
        elif tok in ("true", "false"):
            changes = [(tok, "false" if tok == "true" else "true", "constant")]
        elif NUMBER.match(tok):
            digits, suffix = NUMBER.match(tok).groups()
            hexa = digits.lower().startswith("0x")
            octal = not hexa and len(digits) > 1 and digits.startswith("0")
            value = int(digits, 8 if octal else 0)
            for delta in (1, -1):
                if value + delta < 0:
                    continue
                shown = hex(value + delta) if hexa else "0{:o}".format(value + delta) if octal else str(value + delta)
                new = shown + suffix
                changes.append((tok, new, "constant"))
        line = next(i for i in range(len(starts) - 1, -1, -1) if starts[i] <= pos)
        line_text = text[starts[line]:text.find("\n", pos) if text.find("\n", pos) >= 0 else len(text)]
        for old, new, kind in changes:
            found.append(Mutant(path, line + 1, pos - starts[line], kind, old, new, line_text))
    return found


def statement_mutants(path, text, mask):
    found = []
    lines = text.split("\n")
    offset = 0
    before = ""
    for number, line in enumerate(lines, 1):
        code = "".join(c for c, keep in zip(line, mask[offset:offset + len(line)]) if keep)
        offset += len(line) + 1
        stripped = code.strip()
        if not stripped:
            continue
        whole = (stripped.endswith(";") and stripped.count("(") == stripped.count(")")
                 and before.endswith((";", "{", "}", ":")))
        first = re.match(r"\w+|\S", stripped).group()
        if whole and first not in SKIPPED and not DECLARATION.match(stripped):
            kind = "return" if first == "return" else "statement"
            found.append(Mutant(path, number, len(line) - len(line.lstrip()), kind,
                                line.strip(), "", line))
        before = stripped
    return found


def mutants_of(path):
    rel = str(path.relative_to(ROOT))
    text = path.read_text()
    mask = code_mask(text)
    found = token_mutants(rel, text, mask) + statement_mutants(rel, text, mask)
    seen = {}
    for m in found:
        base = (m.kind, m.old, m.new, m.text.strip())
        m.occurrence = seen.get(base, 0)
        seen[base] = m.occurrence + 1
    return found


def apply(text, m):
    lines = text.split("\n")
    line = lines[m.line - 1]
    if m.kind in ("statement", "return"):
        lines[m.line - 1] = line[:m.col] + "/* mutant: deleted */"
    else:
        assert line[m.col:m.col + len(m.old)] == m.old, m.where()
        lines[m.line - 1] = line[:m.col] + m.new + line[m.col + len(m.old):]
    return "\n".join(lines)


def sources(targets):
    files = []
    for t in targets:
        p = (ROOT / t).resolve()
        if p.is_dir():
            files += sorted(p.glob("*.cpp")) + [ROOT / h for h in HEADERS if (ROOT / h).parent == p]
        else:
            files.append(p)
    return files


def folder_of(rel):
    for folder in PROGRAMS:
        if rel.startswith(folder + "/"):
            return folder
    raise SystemExit("no test programs are named for " + rel)


def read_equivalent():
    """key -> why, from scripts/mutate-equivalent.txt ("key" line, then "  why: ..." line)."""
    known = {}
    if not EQUIVALENT_FILE.exists():
        return known
    key = None
    for line in EQUIVALENT_FILE.read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        if line.startswith("  why: ") and key is not None:
            known[key] = line[len("  why: "):]
            key = None
        else:
            key = line.strip()
            known[key] = ""
    return known


# ---- Workers --------------------------------------------------------------------------------

class Worker:
    def __init__(self, index, base, programs, sanitize=False):
        self.dir = base / "{}w{}".format("sanitize-" if sanitize else "", index)
        self.configure = CONFIGURE + (SANITIZE if sanitize else [])
        # The allocation counts interpose malloc, which the sanitizers bring their own of.
        programs = [p for p in programs if not (sanitize and p in NOT_SANITIZED)]
        self.tree = self.dir / "tree"
        self.build = self.dir / "build"
        self.programs = programs
        self.limits = {}
        self.cases = {}
        self.isolate = True

    def prepare(self):
        # Only what differs is copied, and it gets a new time: a file copied with its old time
        # could look older than an object a mutant of it left in the build folder.
        wanted = set()
        for name in TREE:
            src = ROOT / name
            files = [src] if src.is_file() else sorted(p for p in src.rglob("*") if p.is_file())
            for f in files:
                rel = f.relative_to(ROOT)
                wanted.add(rel)
                to = self.tree / rel
                if not to.exists() or to.read_bytes() != f.read_bytes():
                    to.parent.mkdir(parents=True, exist_ok=True)
                    shutil.copyfile(f, to)
                    shutil.copymode(f, to)
        if self.tree.exists():
            for f in [p for p in self.tree.rglob("*") if p.is_file()]:
                if f.relative_to(self.tree) not in wanted:
                    f.unlink()
        if not (self.build / "build.ninja").exists():
            run(["cmake", "-S", str(self.tree), "-B", str(self.build)] + self.configure, check=True)
        if self.make() is not None:
            raise SystemExit("{}: the unmutated tree does not build".format(self.dir))

    def make(self):
        """None when the programs built, else the end of the build's output."""
        targets = sorted({pathlib.Path(p).name for p in self.programs})
        try:
            r = run(["ninja", "-C", str(self.build), "-j1"] + targets, timeout=BUILD_TIMEOUT)
        except subprocess.TimeoutExpired:
            return "build timed out"
        return None if r.returncode == 0 else r.stdout[-2000:]

    def environment(self):
        env = dict(os.environ)
        env["TZ"] = "UTC"
        env["DRV0960_REQUEST_DIR"] = str(self.build / "no-request-files")
        env["PATH"] = str(self.build / "clock-guard") + ":" + env.get("PATH", "")
        return env

    def cases_of(self, program):
        """The program's test cases, as the test command runs them: one process each."""
        if program not in self.cases:
            exe = self.build / program
            listed = run([str(exe), "--gtest_list_tests"]).stdout
            suite, names = "", []
            for line in listed.splitlines():
                if not line.startswith(" "):
                    suite = line.strip()
                elif line.strip():
                    names.append(suite + line.split()[0])
            self.cases[program] = names
        return self.cases[program]

    def run_program(self, program, timeout, only=None):
        exe = self.build / program
        chosen = ["--gtest_filter=" + only] if only else []
        # The program leads a process group of its own: on a time-out the whole group goes, so
        # that a child a mutant left spinning cannot hold the output open and stall the worker.
        p = subprocess.Popen([str(exe), "--gtest_brief=1", "--gtest_fail_fast"] + chosen, cwd=exe.parent,
                             env=self.environment(), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace",
                             start_new_session=True)
        try:
            out, _ = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return "timed out"
        if p.returncode == 0:
            return None
        (self.dir / "last-failure.txt").write_text(out)  # for a kill that needs a look
        failed = re.findall(r"\[  FAILED  \] (\S+)", out)
        return failed[0] if failed else "exit status {}".format(p.returncode)

    def baseline(self, programs):
        for program in programs:
            start = time.monotonic()
            why = self.run_program(program, 600)
            if why is not None:
                raise SystemExit("{} fails on the unmutated tree: {}".format(program, why))
            self.limits[program] = max(RUN_TIMEOUT_MIN, 5 * (time.monotonic() - start))

    def try_mutant(self, m):
        path = self.tree / m.path
        original = path.read_text()
        try:
            path.write_text(apply(original, m))
            broken = self.make()
            if broken is not None:
                m.outcome, m.detail = "stillborn", broken.strip().splitlines()[-1:]
                return
            programs = [p for p in PROGRAMS[folder_of(m.path)] if p in self.programs]
            for program in programs:
                why = self.run_program(program, self.limits[program])
                if why is not None:
                    m.outcome, m.detail = "killed", "{}: {}".format(pathlib.Path(program).name, why)
                    return
            # All in one process each, the programs' cases can hide a fault of a process's first
            # call; the test command runs every case in a process of its own.
            for program in programs if self.isolate else []:
                for case in self.cases_of(program):
                    why = self.run_program(program, self.limits[program], only=case)
                    if why is not None:
                        m.outcome, m.detail = "killed", "{}: {} (alone)".format(
                            pathlib.Path(program).name, why)
                        return
            m.outcome = "survived"
        finally:
            path.write_text(original)


def run(cmd, check=False, timeout=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", check=check, timeout=timeout)


# ---- Report ---------------------------------------------------------------------------------

def report(mutants, equivalent, out):
    lines = []
    folders = {}
    for m in mutants:
        if m.outcome == "survived" and m.key() in equivalent:
            m.outcome = "equivalent"
        for scope in (folder_of(m.path), m.path):
            counts = folders.setdefault(scope, {})
            counts[m.outcome] = counts.get(m.outcome, 0) + 1
    lines.append("{:44} {:>7} {:>7} {:>7} {:>7} {:>7}".format(
        "", "killed", "lived", "equiv.", "no build", "killed %"))
    for scope in sorted(folders):
        c = folders[scope]
        killed, lived = c.get("killed", 0), c.get("survived", 0)
        rate = 100.0 * killed / (killed + lived) if killed + lived else 100.0
        lines.append("{:44} {:7} {:7} {:7} {:7} {:7.1f}".format(
            scope, killed, lived, c.get("equivalent", 0), c.get("stillborn", 0), rate))
    lines.append("")
    lines.append("Survivors:")
    for m in mutants:
        if m.outcome == "survived":
            lines.append("  {} {}: {!r} -> {!r}".format(m.where(), m.kind, m.old, m.new))
            lines.append("    key: " + m.key())
    unused = set(equivalent) - {m.key() for m in mutants}
    if unused:
        lines.append("")
        lines.append("Named equivalent but no longer made (remove from {}):".format(
            EQUIVALENT_FILE.name))
        lines += ["  " + k for k in sorted(unused)]
    text = "\n".join(lines) + "\n"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text)
    sys.stdout.write(text)
    return all(m.outcome != "survived" for m in mutants)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("targets", nargs="*", default=DEFAULT_TARGETS,
                        help="folders or files below the project (default: %(default)s)")
    parser.add_argument("--workers", type=int, default=MAX_WORKERS,
                        help="builds at once, at most {}".format(MAX_WORKERS))
    parser.add_argument("--list", action="store_true", help="list the mutants, build nothing")
    parser.add_argument("--report", type=pathlib.Path, default=ROOT / "build/mutate/report.txt")
    parser.add_argument("--sanitize", action="store_true",
                        help="build the mutants with AddressSanitizer and UBSan")
    parser.add_argument("--no-isolate", action="store_true",
                        help="do not try a survivor again with each test case in a process of its own")
    parser.add_argument("--sample", type=int, default=1, metavar="N",
                        help="every N-th mutant only, for an estimate in a fraction of the time")
    parser.add_argument("--survivors-of", type=pathlib.Path, metavar="REPORT",
                        help="only the mutants that survived in that report (its key lines)")
    args = parser.parse_args()
    if not 1 <= args.workers <= MAX_WORKERS:
        parser.error("--workers: from 1 to {}".format(MAX_WORKERS))

    mutants = [m for f in sources(args.targets) for m in mutants_of(f)]
    mutants = mutants[::max(1, args.sample)]
    if args.survivors_of:
        keys = {line.strip()[len("key: "):] for line in args.survivors_of.read_text().splitlines()
                if line.strip().startswith("key: ")}
        mutants = [m for m in mutants if m.key() in keys]
    if args.list:
        for m in mutants:
            print("{} {}: {!r} -> {!r}".format(m.where(), m.kind, m.old, m.new))
        print("{} mutants".format(len(mutants)))
        return 0

    programs = sorted({p for m in mutants for p in PROGRAMS[folder_of(m.path)]})
    base = ROOT / "build" / "mutate"
    workers = [Worker(i, base, programs, args.sanitize) for i in range(args.workers)]
    for w in workers:
        w.isolate = not args.no_isolate
    print("preparing {} workers (a tree and a build folder each) ...".format(len(workers)))
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(Worker.prepare, workers))
    workers[0].baseline(workers[0].programs)
    for w in workers[1:]:
        w.limits = workers[0].limits

    queue = list(reversed(mutants))
    lock = threading.Lock()
    done = [0]

    def drain(worker):
        while True:
            with lock:
                if not queue:
                    return
                m = queue.pop()
            worker.try_mutant(m)
            with lock:
                done[0] += 1
                print("[{}/{}] {} {} {!r}->{!r}: {} {}".format(
                    done[0], len(mutants), m.where(), m.kind, m.old, m.new, m.outcome,
                    m.detail if m.outcome == "killed" else ""), flush=True)

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(drain, workers))
    return 0 if report(mutants, read_equivalent(), args.report) else 1


if __name__ == "__main__":
    sys.exit(main())
