#!/usr/bin/env python3
"""Does scripts/setup.sh install every Debian package the build and the tests need?

Looks at what a build really used and what the tests call:
  headers   every system header an object file read (ninja -t deps)
  libraries every shared library a built program or plug-in loads (ldd)
  programs  every program the tests and the checks run: the command words of
            the test sources' command strings, and of the Python scripts' process
            calls (command -v finds them)
  modules   every Python module the tests' and the checks' Python imports
            (found with the system Python, which carries the Debian modules)
maps each file to its package with dpkg -S and fails naming each package that
setup.sh does not install. A package that one of setup.sh's packages depends on
(directly or further down) counts as installed, and so does a package of the
base system (essential, or of priority required or important).

Usage: scripts/check-setup.py [BUILD_DIR]      (default: build)
"""
import ast
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SYSTEM_PYTHON = "/usr/bin/python3"


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def inside(path, *dirs):
    real = os.path.realpath(path)
    return any(real == d or real.startswith(d + os.sep) for d in map(os.path.realpath, dirs))


# ---- what setup.sh installs, and what that brings with it -------------------

def setup_packages():
    text = open(os.path.join(ROOT, "scripts", "setup.sh")).read()
    text = re.sub(r"#[^\n]*", "", text)
    names = set()
    # The package arrays (pkgs=(...)) and the words of the render loop's list.
    for m in re.finditer(r"\w+=\(([^)]*)\)", text):
        names |= set(m.group(1).split())
    for m in re.finditer(r"for \w+ in ([^;\n]*)", text):
        names |= set(m.group(1).split())
    return {n for n in names if re.fullmatch(r"[a-z0-9][a-z0-9.+-]+", n)}


def installed_graph():
    """Depends, Provides and base-system flags of every installed package."""
    out = run(["dpkg-query", "-W", "-f",
               "${Package}\t${Status}\t${Essential}\t${Priority}\t${Depends}, ${Pre-Depends}\t${Provides}\n"]).stdout
    depends, provides, base = {}, {}, set()
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) != 6 or not parts[1].endswith(" installed"):
            continue
        name, _, essential, priority, deps, prov = parts
        names = set()
        for item in deps.split(","):
            for alt in item.split("|"):
                word = alt.strip().split(" ")[0].split(":")[0]
                if word:
                    names.add(word)
        depends[name] = names
        for p in prov.split(","):
            word = p.strip().split(" ")[0]
            if word:
                provides.setdefault(word, set()).add(name)
        if essential == "yes" or priority in ("required", "important"):
            base.add(name)
    return depends, provides, base


def covered_by(listed, depends, provides):
    covered, todo = set(), list(listed)
    while todo:
        p = todo.pop()
        if p in covered:
            continue
        covered.add(p)
        for d in depends.get(p, ()):
            todo.append(d)
            todo.extend(provides.get(d, ()))
    return covered


# ---- the files the build and the tests use ---------------------------------

def source_dirs():
    """This checkout, and the source tree the build was configured from."""
    dirs = [ROOT]
    try:
        for line in open(os.path.join(BUILD, "CMakeCache.txt")):
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                dirs.append(line.split("=", 1)[1].strip())
    except OSError:
        pass
    return dirs


def headers():
    out = run(["ninja", "-C", BUILD, "-t", "deps"]).stdout
    paths = {line.strip() for line in out.splitlines() if line.startswith("    /")}
    ours = [os.path.realpath(d) + os.sep for d in [BUILD] + source_dirs()]
    return {p for p in paths if not p.startswith(tuple(ours)) and not inside(p, *ours)}


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def libraries():
    files = set()
    for dirpath, _, names in os.walk(BUILD):
        if "CMakeFiles" in dirpath:
            continue
        for n in names:
            path = os.path.join(dirpath, n)
            if os.path.isfile(path) and not os.path.islink(path) and is_elf(path):
                for m in re.finditer(r"=> (/\S+)", run(["ldd", path]).stdout):
                    if not inside(m.group(1), ROOT, BUILD):
                        files.add(m.group(1))
    return files


def test_sources():
    """C++ test sources and test helpers, and the Python scripts the tests and the checks run."""
    cpp, py = [], []
    for dirpath, dirs, names in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build", "out"))]
        rel = os.path.relpath(dirpath, ROOT)
        for n in names:
            path = os.path.join(dirpath, n)
            testing = "testing" in rel.split(os.sep)
            if n.endswith("_test.cpp") or (testing and n.endswith((".h", ".cpp"))):
                cpp.append(path)
            elif n.endswith(".py") and (testing or rel == "scripts"):
                py.append(path)
    return cpp, py


LITERAL = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.S)
WORD = r"[A-Za-z0-9_][A-Za-z0-9_.+-]*"
# A call that asks whether a program is there: have("gsf"), Installed("x"), which("x").
PROBE = re.compile(r"\b\w*(?:have|Have|installed|Installed|which|Which|Tool|onPath|OnPath)\w*\s*\(\s*\"(" + WORD + r")\"")


def cpp_commands(path, programs, modules):
    text = re.sub(r"//[^\n]*", "", open(path, errors="replace").read())
    for m in PROBE.finditer(text):
        programs.setdefault(m.group(1), path)
    # The first word of a brace list handed to a process runner: {"gsf", "cat", ...}.
    for m in re.finditer(r"[(:]\s*\{\s*\"(" + WORD + r")\"\s*,\s*\"", text):
        programs.setdefault(m.group(1), path)
    for m in LITERAL.finditer(text):
        s = m.group(1) if m.group(1) is not None else m.group(2)
        for mod in re.finditer(r"-c '?\"?import ([\w., ]+)", s):
            for name in mod.group(1).split(","):
                modules.setdefault(name.strip().split(".")[0], path)
        for cmd in re.finditer(r"command -v (" + WORD + ")", s):
            programs.setdefault(cmd.group(1), path)
        # A command string: a word, then options or quoted arguments.
        for seg in re.split(r"\|\||&&|[|;`]|\$\(|\\n", s):
            c = re.match(r"\s*(" + WORD + r"|/usr/bin/" + WORD + r") (?=(?:.* )?-[A-Za-z-]|.*')", seg)
            if c:
                programs.setdefault(c.group(1), path)


def py_commands(path, programs, modules):
    try:
        tree = ast.parse(open(path).read(), path)
    except (SyntaxError, UnicodeDecodeError):
        return
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for a in node.names:
                modules.setdefault(a.name.split(".")[0], path)
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            modules.setdefault(node.module.split(".")[0], path)
        elif isinstance(node, ast.Call):
            fn = node.func
            name = fn.attr if isinstance(fn, ast.Attribute) else fn.id if isinstance(fn, ast.Name) else ""
            if name in ("run", "call", "check_call", "check_output", "Popen", "which") and node.args:
                first = node.args[0]
                if isinstance(first, (ast.List, ast.Tuple)) and first.elts:
                    first = first.elts[0]
                if isinstance(first, ast.Constant) and isinstance(first.value, str):
                    word = first.value.split(" ")[0]
                    if re.fullmatch(WORD + "|/" + r"[\w/.+-]+", word):
                        programs.setdefault(word, path)


def program_files(programs):
    files, elsewhere = {}, []
    for word, src in sorted(programs.items()):
        found = shutil.which(word)
        if found is None or inside(found, ROOT, BUILD):
            continue
        # A program from outside Debian (a pyenv python3, /usr/local) stands
        # for the system's own one of that name when there is one.
        if not dpkg_owns(found):
            system = [d for d in ("/usr/bin", "/bin", "/usr/sbin", "/sbin") if os.path.exists(os.path.join(d, os.path.basename(word)))]
            if system:
                found = os.path.join(system[0], os.path.basename(word))
            else:
                elsewhere.append((word, found, src))
                continue
        files[found] = word
    return files, elsewhere


def module_files(modules):
    local = {os.path.splitext(n)[0] for d, _, ns in os.walk(ROOT) for n in ns if n.endswith(".py")}
    names = sorted(m for m in modules if m not in local and m != "__future__")
    probe = ("import importlib.util, sys\n"
             "for n in sys.argv[1:]:\n"
             "    try:\n"
             "        s = importlib.util.find_spec(n)\n"
             "    except Exception:\n"
             "        s = None\n"
             "    o = getattr(s, 'origin', None) if s else None\n"
             "    if s and o in (None, 'built-in', 'frozen') and s.submodule_search_locations:\n"
             "        o = list(s.submodule_search_locations)[0]\n"
             "    print(n, o or '-')\n")
    files, missing = {}, []
    for line in run([SYSTEM_PYTHON, "-c", probe] + names).stdout.splitlines():
        name, _, origin = line.partition(" ")
        if origin == "-":
            missing.append((name, modules[name]))
        elif origin.startswith("/"):
            files[origin] = name
    return files, missing


def dpkg_owns(path):
    return bool(owners([path]))


_owner_cache = {}


def owners(paths):
    """package -> paths, for the paths dpkg knows (also through /usr merge and symbolic links)."""
    result = {}
    todo = [p for p in paths if p not in _owner_cache]
    variants = {}
    for p in todo:
        vs = [p, os.path.realpath(p)]
        for v in list(vs):
            if v.startswith("/usr/"):
                vs.append(v[4:])
        variants[p] = list(dict.fromkeys(vs))
    flat = sorted({v for vs in variants.values() for v in vs})
    found = {}
    for i in range(0, len(flat), 200):
        out = run(["dpkg", "-S"] + flat[i:i + 200]).stdout
        for line in out.splitlines():
            pk, _, path = line.partition(": ")
            if path in flat and not pk.startswith("diversion by"):
                found.setdefault(path, set()).update(p.split(":")[0] for p in pk.split(", "))
    for p in todo:
        _owner_cache[p] = set().union(*(found.get(v, set()) for v in variants[p]))
    for p in paths:
        for pk in _owner_cache[p]:
            result.setdefault(pk, set()).add(p)
    return result


def main():
    if not os.path.exists(os.path.join(BUILD, "build.ninja")):
        sys.exit(f"check-setup: no build in {BUILD} (build first)")
    listed = setup_packages()
    depends, provides, base = installed_graph()
    covered = covered_by(listed, depends, provides) | base

    cpp, py = test_sources()
    programs, modules = {}, {}
    for f in cpp:
        cpp_commands(f, programs, modules)
    for f in py:
        py_commands(f, programs, modules)
    prog_files, elsewhere = program_files(programs)
    mod_files, no_module = module_files(modules)

    kinds = [("header", headers()), ("library", libraries()), ("program", set(prog_files)), ("module", set(mod_files))]
    failed = False
    used = set()
    for kind, files in kinds:
        by_pkg = owners(sorted(files))
        unowned = sorted(f for f in files if not any(f in v for v in by_pkg.values()))
        used |= set(by_pkg)
        print(f"{kind}: {len(files)} files from {len(by_pkg)} packages: {' '.join(sorted(by_pkg))}")
        for pk in sorted(by_pkg):
            if pk not in covered:
                example = sorted(by_pkg[pk])[0]
                what = prog_files.get(example) or mod_files.get(example) or example
                print(f"check-setup: {pk} is not installed by scripts/setup.sh (the {kind} {what})")
                failed = True
        for f in unowned:
            print(f"check-setup: note: the {kind} {f} belongs to no Debian package")
    for word, found, src in elsewhere:
        print(f"check-setup: note: the program {word} ({found}, run by {os.path.relpath(src, ROOT)}) "
              "belongs to no Debian package")
    for name, src in no_module:
        print(f"check-setup: the Python module {name} (imported by {os.path.relpath(src, ROOT)}) "
              f"is not found by {SYSTEM_PYTHON}")
        failed = True
    print(f"check-setup: {len(used)} packages used, "
          f"{'some missing from scripts/setup.sh' if failed else 'all installed by scripts/setup.sh'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
