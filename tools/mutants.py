"""Mutation runs: does some test notice when one threshold or bound of the code is changed?

A table of mutants (tests/mutants/*.py, each a module with TESTS, the test executables that should
notice, and MUTANTS, a list of (name, file, snippet, replacement)) says what to change. Before
anything is built, every mutant's snippet must occur in its file exactly once: the code moves under
the tables, and a snippet that no longer occurs, or occurs twice, would mutate nothing or the wrong
place. The run then stops with the list of such mutants. For each table, the sources are copied
once into build-mutants/<table>/src and built there (Release, without the module and the
benchmarks: only the table's TESTS). Then, for each mutant, the snippet is replaced in the copy, the
TESTS are rebuilt and run, and the file is put back. A mutant is caught when some test fails (the
first failing test is named), missed when all pass, and broken when it does not build. The
unchanged copy must pass first: otherwise a failure would say nothing about the mutant.

    ./dev mutants                  # every table
    ./dev mutants sweeps           # tests/mutants/sweeps.py alone
    ./dev mutants sweeps -k room   # its mutants whose name contains "room"
    ./dev mutants --check          # only the snippet check, of every table (./dev test runs it)

Exit status 1 when a mutant is missed or broken (or the unchanged copy fails), or when a snippet
does not occur exactly once. It builds a copy of the sources per table and rebuilds per mutant, so
it is no CI lane; run it after changing a guard or its tests.
"""
import os
import re
import runpy
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(TOP, "tests", "mutants")
FAILED = re.compile(r"^\[  FAILED  \] (\S+)", re.M)


def source_files():
    """The checkout's files, less what builds and tools leave in it (the toolchain has no git)."""
    for where, dirs, files in os.walk(TOP):
        dirs[:] = [d for d in dirs if not (d.startswith(("build", ".git", ".venv")) or d == "__pycache__")]
        for f in files:
            yield os.path.relpath(os.path.join(where, f), TOP)


def sync_copy(src):
    """The sources as they stand in the work tree (changes not yet committed included), copied where
    they differ, so that an unchanged file keeps its time and is not rebuilt."""
    for rel in source_files():
        here = os.path.join(TOP, rel)
        there = os.path.join(src, rel)
        if not os.path.isfile(here):
            continue
        with open(here, "rb") as f:
            data = f.read()
        if os.path.isfile(there):
            with open(there, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(there), exist_ok=True)
        shutil.copy2(here, there)


def configure(src, build):
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DVERODAVI_MODULE=OFF", "-DVERODAVI_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)


def build_tests(build, tests):
    r = subprocess.run(["cmake", "--build", build, "--target", *tests], capture_output=True, text=True)
    return r.returncode == 0, r.stdout + r.stderr


def run_tests(build, tests):
    """The first failing test's name, or None when every test passes."""
    for t in tests:
        exe = os.path.join(build, "tests", "cpp", t)
        r = subprocess.run([exe, "--gtest_fail_fast", "--gtest_brief=1"], capture_output=True, text=True)
        if r.returncode != 0:
            m = FAILED.search(r.stdout)
            return f"{t}: {m.group(1).rstrip(',') if m else 'exit status ' + str(r.returncode)}"
    return None


def load_table(name):
    """The table's names: TESTS and MUTANTS."""
    path = os.path.join(TABLES, name + ".py")
    if not os.path.isfile(path):
        sys.exit(f"mutants: no table {name!r} (tests/mutants/{name}.py)")
    return runpy.run_path(path)


def snippet_faults(name, mutants):
    """Each mutant whose snippet does not occur exactly once in its file (as it stands in the work
    tree), or whose replacement changes nothing, said in a line; and names used twice."""
    faults, seen, texts = [], set(), {}
    for mname, rel, snippet, replacement in mutants:
        where = f"{name}: {mname!r} ({rel})"
        if mname in seen:
            faults.append(f"{where}: the name is used twice")
        seen.add(mname)
        if rel not in texts:
            path = os.path.join(TOP, rel)
            texts[rel] = None
            if os.path.isfile(path):
                with open(path) as f:
                    texts[rel] = f.read()
        if texts[rel] is None:
            faults.append(f"{where}: no such file")
            continue
        count = texts[rel].count(snippet)
        if count != 1:
            faults.append(f"{where}: the snippet occurs {count} times, not once:\n        {snippet}")
        if replacement == snippet:
            faults.append(f"{where}: the replacement is the snippet itself")
    return faults


def run_table(name, tests, mutants):
    root = os.path.join(TOP, "build-mutants", name)
    src, build = os.path.join(root, "src"), os.path.join(root, "build")
    sync_copy(src)
    configure(src, build)
    ok, log = build_tests(build, tests)
    if not ok:
        print(log[-4000:])
        sys.exit(f"{name}: the unchanged sources do not build")
    failing = run_tests(build, tests)
    if failing:
        sys.exit(f"{name}: the unchanged sources fail {failing}")
    print(f"== {name}: {len(mutants)} mutants, tests {' '.join(tests)}")
    bad = 0
    for mname, rel, snippet, replacement in mutants:
        path = os.path.join(src, rel)
        with open(path) as f:
            original = f.read()
        try:
            with open(path, "w") as f:
                f.write(original.replace(snippet, replacement))
            ok, log = build_tests(build, tests)
            verdict = ("broken (does not build)" if not ok else
                       (lambda failing: f"caught by {failing}" if failing else "MISSED")(run_tests(build, tests)))
        finally:
            with open(path, "w") as f:
                f.write(original)
        bad += not verdict.startswith("caught")
        print(f"{mname:60} {verdict}", flush=True)
        if not ok:
            print("\n".join(line for line in log.splitlines() if "error" in line)[-2000:])
    # The copy as it was, so that the next run starts from built objects of the unchanged sources.
    build_tests(build, tests)
    return bad


def main(argv):
    pattern = ""
    if "-k" in argv:
        i = argv.index("-k")
        if i + 1 == len(argv):
            sys.exit("mutants: -k needs a NAME")
        pattern = argv[i + 1]
        argv = argv[:i] + argv[i + 2:]
    check_only = "--check" in argv
    argv = [a for a in argv if a != "--check"]
    names = argv or sorted(f[:-3] for f in os.listdir(TABLES) if f.endswith(".py"))
    tables = {}
    faults = []
    for n in names:
        table = load_table(n)
        tables[n] = (table["TESTS"], [m for m in table["MUTANTS"] if pattern in m[0]])
        faults += snippet_faults(n, tables[n][1])
    if faults:
        print("mutants: these mutants cannot be applied (a snippet must occur in its file exactly once);"
              " bring the table up to date:")
        print("\n".join("  " + f for f in faults))
        return 1
    if check_only:
        count = sum(len(m) for _, m in tables.values())
        print(f"mutants: the {count} snippets of {', '.join(names)} occur once each")
        return 0
    bad = sum(run_table(n, *tables[n]) for n in names)
    if bad:
        print(f"{bad} mutants not caught")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
