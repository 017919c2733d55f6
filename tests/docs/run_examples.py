#!/usr/bin/env python3
"""tests/docs/run_examples.py - runs the command examples of one Markdown file, as a reader would.

Every fenced block of the file must say what it is, so that no example escapes:
  sh       commands, run top to bottom as one bash script (each must exit 0) in a fresh folder
           the file's blocks share; every file a quillon-sim option or a `>` names must then exist,
           non-empty. A block with a comment saying it is "not run by the doc tests" is skipped,
           and says why where the reader sees it.
  console  a transcript: `$ command` lines run in the same folder; the lines under each are its
           output (stdout and stderr), compared line for line; `...` stands for any lines and
           `[exit N]` as the last line for a command that exits N.
  toml, text, ini, json, xml
           shown, not run (a scenario file's parts, output that depends on the machine).
  bat, powershell
           commands as typed in cmd and in PowerShell on Windows: run by the windows preset's
           docs_windows.* tests (below), not here.

With --windows, the Windows examples run under Wine instead, as a Windows user would type them,
in the developer's zip unpacked into a folder named with Latin, Cyrillic and CJK letters and a
space: every line of a ```bat block (in a Markdown file) or after "  > " (in a text file, the
zip's readme) as cmd runs it, and every line of a ```powershell block or after "  PS> " as
PowerShell runs it (a program from the current folder named .\\NAME.exe; `>` saving UTF-16
text, as Windows PowerShell does). Each must exit 0; what it prints must be UTF-8,
and every file an option or a `>` names must then exist, non-empty (and be UTF-8, but for what
PowerShell saved).

Usage: run_examples.py FILE.md BIN_DIR
       run_examples.py --windows WINE ZIP FILE_IN_ZIP (docs/scenarios.md, README.txt)
Exit 0 when every example works as written; 1 with the file:line of each that does not.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import zipfile

SHOWN = {"toml", "text", "ini", "json", "xml"}
WINDOWS = {"bat", "powershell"}
# Where the Windows examples run: a folder as many Windows users' profile folders are named.
WINDOWS_FOLDER = "Mods J\u00fcrgen \u041c\u043e\u0434\u0441 \u6a21\u7ec4"
SKIP = "not run by the doc tests"
# Options of quillon-sim and quillon-sweep that name a file to write.
OUTPUT_OPTIONS = {"--trace", "--csv", "--events", "--plot", "--junit", "--report", "--record", "-o"}
TIME_OUT = 300  # seconds for one block; a doc example is a short run


def blocks(path):
    """(info, first line number, lines) for each fenced block, in order."""
    found, info, start, lines = [], None, 0, []
    with open(path, encoding="utf-8") as doc:
        for number, line in enumerate(doc, 1):
            line = line.rstrip("\n")
            if info is None:
                fence = re.match(r"^```(.*)$", line)
                if fence:
                    info, start, lines = fence.group(1).strip(), number + 1, []
            elif line.startswith("```"):
                found.append((info, start, lines))
                info = None
            else:
                lines.append(line)
    if info is not None:
        raise SystemExit(f"{path}:{start - 1}: a fenced block is never closed")
    return found


def written_files(script):
    """The files a block's commands say they write: output options, TIME=FILE and > FILE."""
    files = []
    for line in script:
        try:
            words = shlex.split(line, comments=True)
        except ValueError:
            continue
        for i, word in enumerate(words):
            following = words[i + 1] if i + 1 < len(words) else None
            if word in OUTPUT_OPTIONS and following:
                files.append(following)
            elif word in ("--snapshot", "--filmstrip") and following and "=" in following:
                files.append(following.split("=", 1)[1])
            elif word == ">" and following:
                files.append(following)
    return files


def run_bash(script, folder, env):
    """Runs a script in bash; (exit code, stdout and stderr together)."""
    done = subprocess.run(["bash", "-c", script], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIME_OUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def check_sh(doc, start, lines, folder, env):
    if any(SKIP in line.partition("#")[2] for line in lines):
        return [], True
    # Each failing command names its line in the doc.
    script = "set -eo pipefail\ntrap 'echo \"[failed at doc line $((LINENO - 3 + %d))]\"' ERR\n" % start
    script += "\n".join(lines) + "\n"
    code, output = run_bash(script, folder, env)
    if code != 0:
        where = re.findall(r"\[failed at doc line (\d+)\]", output)
        line = int(where[-1]) if where else start
        return [f"{doc}:{line}: exit {code}:\n{indent(output)}"], False
    faults = []
    for name in written_files(lines):
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            faults.append(f"{doc}:{start}: the block says it writes {name}, and it is "
                          f"{'empty' if os.path.isfile(path) else 'not there'}")
    return faults, False


def transcript(start, lines):
    """(doc line, command, expected output lines, expected exit) for each `$ ` command."""
    steps = []
    for offset, line in enumerate(lines):
        if line.startswith("$ "):
            steps.append([start + offset, line[2:], [], 0])
        elif not steps:
            raise SystemExit(f"line {start + offset}: a console block starts with `$ command`")
        elif re.fullmatch(r"\[exit \d+\]", line):
            steps[-1][3] = int(line[6:-1])
        else:
            steps[-1][2].append(line)
    return steps


def matches(expected, actual):
    """Line for line, `...` standing for any number of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def check_console(doc, start, lines, folder, env):
    faults = []
    for line, command, expected, exit_code in transcript(start, lines):
        code, output = run_bash(command, folder, env)
        actual = output.splitlines()
        if code != exit_code:
            faults.append(f"{doc}:{line}: `{command}` exited {code}, the doc says {exit_code}:\n"
                          f"{indent(output)}")
        elif not matches(expected, actual):
            faults.append(f"{doc}:{line}: `{command}` printed\n{indent(output)}\n"
                          f"  where the doc shows\n{indent(chr(10).join(expected))}")
    return faults


def windows_examples(doc):
    """(line number, "cmd" or "powershell", command) for each Windows example of a file."""
    found = []
    if doc.endswith(".md"):
        for info, start, lines in blocks(doc):
            kind = info.split()[0] if info else ""
            if kind in WINDOWS:
                shell = "cmd" if kind == "bat" else "powershell"
                found += [(start + i, shell, line) for i, line in enumerate(lines) if line.strip()]
        return found
    with open(doc, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            prompt = re.match(r"^\s+(PS)?> (.+?)\s*$", line)
            if prompt:
                found.append((number, "powershell" if prompt.group(1) else "cmd", prompt.group(2)))
    return found


def windows_words(command):
    """A command line's words as cmd splits them: on blanks outside double quotes, which go."""
    return [word.replace('"', "") for word in re.findall(r'(?:"[^"]*"|[^\s"])+', command)]


def run_windows(wine, shell, command, folder):
    """Runs one example line under Wine as cmd or PowerShell would; (exit code, its output, a
    fault or None). The program gets the words as the shell hands them on (Wine passes them to
    it as its UTF-16 command line); `> FILE` is done here, as the shell does it."""
    words = windows_words(command)
    saved = None
    if ">" in words[:-1]:
        saved = words[words.index(">") + 1]
        words = words[:words.index(">")]
    if shell == "powershell":
        # The lines PowerShell and cmd take alike: a program and its arguments.
        if not words[0].startswith(".\\") or re.search(r"[$|`;&@{}]", command):
            return 0, "", "a PowerShell example here is .\\PROGRAM.exe, its arguments and > FILE"
        words[0] = words[0][2:]
    if words[0].lower().endswith(".exe"):
        program = os.path.join(folder, words[0].replace("\\", os.sep))
        if not os.path.isfile(program):
            return 0, "", f"no {words[0]} in the folder"
        run = [wine, program] + words[1:]
    elif shell == "cmd" and words[0].lower() in ("mkdir", "md", "copy", "del", "cd"):
        run = [wine, "cmd", "/c"] + words  # cmd's own commands on plain names
    else:
        return 0, "", f"{words[0]} is not a program in the folder nor one of cmd's commands here"
    done = subprocess.run(run, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIME_OUT)
    output = (done.stdout if saved is None else b"") + done.stderr
    try:
        text = output.decode("utf-8")
    except UnicodeDecodeError as error:
        return done.returncode, output.decode("utf-8", "replace"), f"printed text that is not UTF-8: {error}"
    if saved is not None:
        with open(os.path.join(folder, saved.replace("\\", os.sep)), "wb") as out:
            if shell == "cmd":  # the bytes as they come
                out.write(done.stdout)
            else:  # as Windows PowerShell's > saves text: UTF-16 LE with its mark, CRLF
                lines = done.stdout.decode("utf-8").splitlines()
                out.write(("\ufeff" + "".join(l + "\r\n" for l in lines)).encode("utf-16-le"))
    return done.returncode, text, None


def check_windows(wine, zip_file, in_zip):
    name = os.path.basename(in_zip)
    faults, ran = [], 0
    with tempfile.TemporaryDirectory(prefix="quillon-doc-") as top:
        folder = os.path.join(top, WINDOWS_FOLDER)
        with zipfile.ZipFile(zip_file) as unpacked:
            unpacked.extractall(folder)
        for line, shell, command in windows_examples(os.path.join(folder, in_zip)):
            ran += 1
            code, output, fault = run_windows(wine, shell, command, folder)
            said = f"{name}:{line}: `{command}` ({shell})"
            if fault:
                faults.append(f"{said}: {fault}:\n{indent(output)}")
                continue
            if code != 0:
                faults.append(f"{said} exited {code}:\n{indent(output)}")
                continue
            words = windows_words(command)
            for i, word in enumerate(words[:-1]):
                written = words[i + 1]
                if word not in OUTPUT_OPTIONS and word != ">":
                    continue
                path = os.path.join(folder, written.replace("\\", os.sep))
                if not os.path.isfile(path) or os.path.getsize(path) == 0:
                    faults.append(f"{said}: it says it writes {written}, and it is "
                                  f"{'empty' if os.path.isfile(path) else 'not there'}")
                    continue
                if shell == "powershell" and word == ">":
                    continue
                try:
                    with open(path, encoding="utf-8") as text:
                        text.read()
                except UnicodeDecodeError as error:
                    faults.append(f"{said}: {written} is not UTF-8: {error}")
    if not ran:
        faults.append(f"{name}: no Windows examples (```bat, ```powershell, or `  > ` lines)")
    for fault in faults:
        print(fault)
    print(f"{name}: {ran} Windows examples run under Wine in {WINDOWS_FOLDER}, "
          f"{len(faults)} failed")
    return 1 if faults else 0


def indent(text):
    return "\n".join("    " + line for line in text.rstrip("\n").splitlines())


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--windows":
        return check_windows(sys.argv[2], os.path.abspath(sys.argv[3]), sys.argv[4])
    if len(sys.argv) != 3:
        raise SystemExit("usage: run_examples.py FILE.md BIN_DIR")
    doc, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    name = os.path.basename(doc)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    faults, ran, skipped = [], 0, 0
    with tempfile.TemporaryDirectory(prefix="quillon-doc-") as folder:
        for info, start, lines in blocks(doc):
            kind = info.split()[0] if info else ""
            if kind == "sh":
                found, skip = check_sh(name, start, lines, folder, env)
                faults += found
                skipped += skip
                ran += not skip
            elif kind == "console":
                faults += check_console(name, start, lines, folder, env)
                ran += 1
            elif kind not in SHOWN | WINDOWS:
                faults.append(f"{name}:{start - 1}: say what this block is "
                              f"(```sh, ```console, or one of {', '.join(sorted(SHOWN))})")
    for fault in faults:
        print(fault)
    print(f"{name}: {ran} example blocks run, {skipped} marked not run, {len(faults)} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
