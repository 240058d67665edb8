#!/usr/bin/env python3
"""Fails on an include or link edge that the program's layers forbid.

The layers, bottom up (docs/ARCHITECTURE.md draws them):
  platform/                     the Linux layer; includes no other folder of the program
  core/                         building blocks; includes only platform/
  app/ logs/ names/ helper/     shared engines (app/ without app/ui and app/main)
  monitor/ dns/                 engines shared by several tools
  netstat/ arp/ netcfg/ tools/  one tool library each (with its ui/ pages)
  */ui/ controls/ country/ app/main/   Qt

Rules:
  1. An engine file (any folder above, outside ui/ and app/main/) includes no
     Qt header and nothing of a Qt folder (*/ui/, controls/, country/); an
     engine library links no Qt library and no Qt folder's library.
  2. Only platform/ includes Linux headers (linux/*, sys/*, netlink, libmnl,
     sd-bus) or names /proc and /sys. <sys/types.h> holds only type names and
     is allowed; fuzz targets (*/fuzz/) make their inputs as memory files.
  3. No tool library includes another tool's files or links its library.
  4. core/ includes only core/ and platform/; platform/ only platform/.

Usage: scripts/check-layers.py [source root]   (default: this checkout)
Prints each broken rule as FILE:LINE: what, and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

TOOLS = ("netstat", "arp", "netcfg", "tools")
ENGINES = ("platform", "core", "app", "logs", "names", "helper", "nicswitch", "monitor", "dns") + TOOLS
QT_FOLDERS = ("controls", "country")
LINUX_HEADER = re.compile(r"^(linux/|sys/|netlink/|libmnl/|systemd/)")
ALLOWED_SYSTEM_HEADERS = {"sys/types.h"}
KERNEL_FILES = re.compile(r'"/(proc|sys)(/|")')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")

# The privileged helper hardens its own process before it reads a request
# (no core dumps, no new privileges, the socket it was given); that start-up
# is the helper program itself, not a layer.
LINUX_HEADER_EXCEPTIONS = {"helper/main.cpp"}

problems = []


def folder_of(path):
    return path.split("/", 1)[0]


def is_qt_file(path):
    parts = path.split("/")
    return "ui" in parts[:-1] or parts[0] in QT_FOLDERS or path.startswith("app/main/")


def report(path, line, what):
    problems.append(f"{path}:{line}: {what}")


def forbidden_use(user, used):
    """Why a file at `user` may not use one at `used` (paths from the root), or None."""
    top, used_top = folder_of(user), folder_of(used)
    if top in ENGINES and not is_qt_file(user) and is_qt_file(used):
        return "an engine uses the Qt layer"
    if top in TOOLS and used_top in TOOLS and used_top != top:
        return f"tool {top}/ uses another tool's"
    if top == "core" and used_top not in ("core", "platform"):
        return "core/ uses a layer above it:"
    if top == "platform" and used_top != "platform":
        return "platform/ uses a layer above it:"
    return None


def check_source(path):
    folder = folder_of(path)
    engine = folder in ENGINES and not is_qt_file(path)
    fuzz = "/fuzz/" in path
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
        for number, text in enumerate(source, 1):
            match = INCLUDE.match(text)
            if not match:
                if folder != "platform" and not fuzz and KERNEL_FILES.search(text) and not text.lstrip().startswith("//"):
                    report(path, number, "reads the kernel's files outside platform/")
                continue
            system, name = match.group(1) == "<", match.group(2)
            if system:
                if engine and (name.startswith("Q") or name.startswith("qt")):
                    report(path, number, f"engine includes Qt <{name}>")
                if (folder != "platform" and not fuzz and path not in LINUX_HEADER_EXCEPTIONS
                        and LINUX_HEADER.match(name) and name not in ALLOWED_SYSTEM_HEADERS):
                    report(path, number, f"Linux header <{name}> outside platform/")
                continue
            if "/" not in name:
                continue  # a file beside this one
            why = forbidden_use(path, name)
            if why:
                report(path, number, f'{why} "{name}"')


# Libraries each folder makes: larkspur_library(NAME ...), add_library(NAME ...).
LIBRARY_CALL = re.compile(r"\b(larkspur_library|add_library|target_link_libraries)\s*\(([^)]*)\)", re.S)


def library_folders():
    owners = {}
    calls = []
    for cmake in cmake_files():
        with open(os.path.join(ROOT, cmake), encoding="utf-8") as text:
            body = re.sub(r"#[^\n]*", "", text.read())
        folder = os.path.dirname(cmake)
        for call in LIBRARY_CALL.finditer(body):
            words = call.group(2).split()
            if not words:
                continue
            if call.group(1) != "target_link_libraries":
                owners[words[0]] = folder
            calls.append((cmake, body[: call.start()].count("\n") + 1, call.group(1), words))
    return owners, calls


def check_links():
    owners, calls = library_folders()
    for cmake, line, kind, words in calls:
        name = words[0]
        folder = owners.get(name)
        if folder is None:
            continue
        links = [word for word in words[1:] if word not in ("LIBS", "PUBLIC", "PRIVATE", "INTERFACE", "QT")]
        top = folder_of(folder)
        engine = top in ENGINES and not is_qt_file(folder + "/")
        for link in links:
            linked_folder = owners.get(link)
            if engine and (link.startswith("Qt6::") or "QT" in words[1:]):
                report(cmake, line, f"engine library {name} links Qt")
                break
            if linked_folder is None:
                continue
            why = forbidden_use(folder + "/", linked_folder + "/")
            if why:
                report(cmake, line, f"{name} links {link}: {why} library")


def program_folders():
    for entry in sorted(os.listdir(ROOT)):
        if entry in ENGINES or entry in QT_FOLDERS:
            yield entry


def program_files(wanted):
    """Paths (from the root) of the files below the program folders whose name is wanted."""
    for top in program_folders():
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if wanted(name):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def cmake_files():
    return program_files(lambda name: name == "CMakeLists.txt")


def source_files():
    return program_files(lambda name: SOURCE.search(name) is not None)


def main():
    count = 0
    for path in source_files():
        check_source(path)
        count += 1
    check_links()
    for problem in problems:
        print(f"layers: {problem}", file=sys.stderr)
    if problems:
        print(f"layers: FAILED: {len(problems)} forbidden edge(s) (see the rules in scripts/check-layers.py)",
              file=sys.stderr)
        return 1
    print(f"layers: ok ({count} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
