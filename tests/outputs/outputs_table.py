#!/usr/bin/env python3
"""The outputs table: every file a command writes for the user, against each way an output could
destroy an input or another output. Each row refuses before the run (exit 2, the input as it
was, no timeline) or writes whole. Run by both builds: the Linux quillon-sim, and quillon-sim.exe
under Wine (--sim WINE --sim EXE --windows), where names differ by case only on Linux.

  outputs_table.py --sim PROGRAM... --probe PROGRAM... --plugin FILE [--windows] --work DIR
"""
import argparse
import os
import fcntl
import re
import shutil
import tempfile
import time
import subprocess
import sys

ARGS = argparse.ArgumentParser()
ARGS.add_argument("--sim", action="append", required=True, help="the command, a word each")
ARGS.add_argument("--probe", action="append", required=True, help="output-file-probe, likewise")
ARGS.add_argument("--plugin", required=True, help="the plug-in a copy of which a run may name")
ARGS.add_argument("--windows", action="store_true", help="quillon-sim.exe: no pictures, no play")
ARGS.add_argument("--play", action="store_true", help="this build has play")
ARGS.add_argument("--work", required=True)
ARGS.add_argument("--only", default="", help="the outputs whose label matches this, e.g. csv")
OPTIONS = ARGS.parse_args()
WINDOWS = OPTIONS.windows
PLUGIN_SUFFIX = os.path.splitext(OPTIONS.plugin)[1]

# Two drives whose files differ, the long one's longer; enough expectations for a JUnit file past
# the filling disk's 1 KB.
LONG = "name = \"long\"\nduration = 20\niniFile = \"settings.ini\"\n" \
       "[[vehicle]]\nname = \"car\"\nspeed = 20\n[player]\nvehicle = \"car\"\nthrottle = true\n" \
       "[[event]]\nat = 0.5\nkeyTap = \"F5\"\n" + "[[expect]]\nat = 1\nmodActive = true\n" * 20
SHORT = "name = \"short\"\nduration = 2\n" + "[[expect]]\nat = 1\nmodActive = false\n" * 20
SETTINGS = "[CONFIGURATION]\nmaxVel=300\n"
HEADING = "what happened"  # the timeline's heading: a run began


class Output:
    """One output: how a command is given it, and what it reads."""

    def __init__(self, label, name, option, kind="run"):
        self.label, self.name, self.option, self.kind = label, name, option, kind
        self.picture = name.endswith((".png", ".svg"))
        # Written as the run goes, so open while another run writes the same file.
        self.streams = option in ("--trace", "--csv", "--events")

    def suffix(self):
        return os.path.splitext(self.name)[1]

    def command(self, target, scenario="long.toml", events="long.jsonl", other=None, quiet=True):
        """The command writing `target` (and, as `other`, the same file through another option)."""
        sim = OPTIONS.sim
        if self.kind == "report":
            return sim + ["report", events, "-o", target]
        if self.kind == "play":
            extra = ["--trace" if self.option == "--record" else "--record", other] if other else []
            return sim + ["play", scenario, self.option, target, "--plugin", "plugin" + PLUGIN_SUFFIX] + extra
        plugin = ["--plugin", "plugin" + PLUGIN_SUFFIX]
        words = {"--snapshot": ["--snapshot", "1=" + target],
                 "--filmstrip": ["--filmstrip", "0:1:0.5=" + target]}.get(
                     self.option, [self.option, target])
        if other:
            words += ["--trace" if self.option == "--csv" else "--csv", other]
        return sim + ["run", scenario] + (["-q"] if quiet else []) + plugin + words

    def inputs(self):
        """What the command reads, each (what a message calls it, file name)."""
        if self.kind == "report":
            return [("the events file", "long.jsonl")]
        return [("the scenario", "long.toml"), ("the iniFile", "settings.ini"),
                ("the plug-in", "plugin" + PLUGIN_SUFFIX)]


OUTPUTS = [Output("run --trace", "t.jsonl", "--trace"), Output("run --csv", "f.csv", "--csv"),
           Output("run --events", "e.jsonl", "--events"), Output("run --junit", "j.xml", "--junit"),
           Output("run --report", "r.html", "--report"),
           Output("report -o", "page.html", "-o", kind="report")]
if not WINDOWS:
    OUTPUTS += [Output("run --plot svg", "p.svg", "--plot"), Output("run --plot png", "p.png", "--plot"),
                Output("run --snapshot", "h.png", "--snapshot"),
                Output("run --filmstrip", "s.png", "--filmstrip")]
if OPTIONS.play:
    OUTPUTS += [Output("play --record", "rec.toml", "--record", kind="play"),
                Output("play --trace", "pt.jsonl", "--trace", kind="play")]

OUTPUTS = [output for output in OUTPUTS if re.search(OPTIONS.only, output.label)]
PROBLEMS = []
ROWS = 0


def problem(row, text):
    PROBLEMS.append(f"{row}: {text}")
    print(f"  {row}: {text}", flush=True)


def run(words, folder, env=None):
    """Its exit code and all it printed, once it ends (into a file: a Wine service it starts may
    keep a pipe open long after)."""
    with tempfile.TemporaryFile() as said:
        done = subprocess.run(words, cwd=folder, stdout=said, stderr=subprocess.STDOUT, env=env,
                              timeout=600)
        said.seek(0)
        return done.returncode, said.read().decode("utf-8", "replace")


def drain(pipe, process):
    """What a process writes into a pipe, until it ends."""
    os.set_blocking(pipe, False)
    chunks = []
    while True:
        try:
            chunk = os.read(pipe, 65536)
        except BlockingIOError:
            chunk = None
        if chunk:
            chunks.append(chunk)
        elif chunk == b"" or process.poll() is not None:
            break
        else:
            time.sleep(0.01)
    os.close(pipe)
    process.wait(timeout=600)
    return b"".join(chunks).decode("utf-8", "replace")


def no_display():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def read(path):
    """The file's bytes; None when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def case_folder(name, output):
    """A fresh folder with the inputs: the drives, their settings file, a plug-in's copy, events."""
    folder = os.path.join(OPTIONS.work, re.sub(r"[^A-Za-z0-9]+", "-", name))  # no dots: Windows drops trailing ones
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "sub"))
    for file, text in (("long.toml", LONG), ("short.toml", SHORT), ("settings.ini", SETTINGS)):
        with open(os.path.join(folder, file), "w", newline="\n") as f:
            f.write(text)
    shutil.copyfile(OPTIONS.plugin, os.path.join(folder, "plugin" + PLUGIN_SUFFIX))
    symbols = os.path.splitext(OPTIONS.plugin)[0] + ".sym"  # the DLL's, read from beside it
    if os.path.exists(symbols):
        shutil.copyfile(symbols, os.path.join(folder, "plugin.sym"))
    if output.kind == "report":  # events of two drives, for the page
        for drive in ("long", "short"):
            shutil.copyfile(events_of(drive), os.path.join(folder, drive + ".jsonl"))
    return folder


EVENTS = {}


def events_of(drive):
    """A run's events file, made once."""
    if drive not in EVENTS:
        folder = os.path.join(OPTIONS.work, "events")
        os.makedirs(folder, exist_ok=True)
        for file, text in (("long.toml", LONG), ("short.toml", SHORT), ("settings.ini", SETTINGS)):
            with open(os.path.join(folder, file), "w", newline="\n") as f:
                f.write(text)
        code, said = run(OPTIONS.sim + ["run", "-q", "--events", drive + ".jsonl", drive + ".toml"], folder)
        if code not in (0, 1):
            problem("events", f"could not make {drive}.jsonl: exit {code}: {said}")
        EVENTS[drive] = os.path.join(folder, drive + ".jsonl")
    return EVENTS[drive]


def leftovers(folder):
    """Temporary files left behind by a writer."""
    return [f for f in os.listdir(folder) if f.endswith(".tmp")]


def inputs_as_they_were(folder, output):
    return {name: read(os.path.join(folder, name)) for _, name in output.inputs()}


def expect_refused(row, output, words, folder, needle, before, env=None):
    global ROWS
    ROWS += 1
    code, said = run(words, folder, env)
    if code != 2 or needle not in said or HEADING in said:
        problem(row, f"expected exit 2 before the run, saying {needle!r}; got exit {code}: {said}")
    for name, data in before.items():
        if read(os.path.join(folder, name)) != data:
            problem(row, f"{name} was changed")
    if leftovers(folder):
        problem(row, f"temporary files left: {leftovers(folder)}")


def link(target, at):
    os.symlink(target, at)


def same_as_an_input(output):
    """The output is an input, spelled as typed for it (or through a link, where the option needs
    another extension)."""
    for what, name in output.inputs():
        row = f"{output.label} same as {what}"
        folder = case_folder(f"same-input-{output.name}-{name}", output)
        target = name
        if output.picture:
            target = "alias" + output.suffix()
            link(name, os.path.join(folder, target))
        before = inputs_as_they_were(folder, output)
        env = no_display() if output.kind == "play" else None
        expect_refused(row, output, output.command(target, quiet=False), folder, f"is {what} ",
                       before, env)


def same_as_another_output(output):
    if output.kind == "report":
        return  # one output
    for target, other in (("out" + output.suffix(), "out" + output.suffix()),
                          ("out" + output.suffix(), "./sub/../out" + output.suffix())):
        row = f"{output.label} same as another output ({target}, {other})"
        folder = case_folder(f"same-output-{output.name}-{len(other)}", output)
        env = no_display() if output.kind == "play" else None
        expect_refused(row, output, output.command(target, other=other, quiet=False), folder,
                       "are the same file",
                       inputs_as_they_were(folder, output), env)
        if os.path.exists(os.path.join(folder, target)):
            problem(row, f"{target} was written")


def other_spellings(output):
    """The scenario (or events file) named another way: ./, sub/.., a link, a hard link; on Windows
    another case and backslashes. On Linux another case is another file, written."""
    what, name = output.inputs()[0]
    stem, suffix = os.path.splitext(name)
    if output.picture:
        suffix = output.suffix()
    spellings = [("./", "./ALIAS"), ("sub/..", "sub/../ALIAS"), ("link", "link" + suffix),
                 ("folder link", "here/ALIAS")]
    if not WINDOWS:
        spellings.append(("hard link", "hard" + suffix))
    else:
        spellings += [("case", "CASE"), ("backslashes", ".\\sub\\..\\ALIAS")]
    for label, spelled in spellings:
        row = f"{output.label} as {what} spelled {label}"
        folder = case_folder(f"spelling-{output.name}-{label.replace(' ', '-')}", output)
        alias = name
        if output.picture:  # the option needs its extension: a link with it stands for the input
            alias = "alias" + suffix
            link(name, os.path.join(folder, alias))
        spelled = alias.upper() if label == "case" else spelled.replace("ALIAS", alias)
        if label == "link":
            link(alias, os.path.join(folder, spelled))
        if label == "hard link":
            os.link(os.path.join(folder, name), os.path.join(folder, spelled))
        if label == "folder link":
            link(".", os.path.join(folder, "here"))
        env = no_display() if output.kind == "play" else None
        expect_refused(row, output, output.command(spelled, quiet=False), folder, f"is {what} ",
                       inputs_as_they_were(folder, output), env)
    if not WINDOWS and output.kind != "play" and not output.picture:
        global ROWS
        ROWS += 1
        row = f"{output.label} over {name.upper()}: on Linux another file"
        folder = case_folder(f"spelling-{output.name}-case", output)
        before = inputs_as_they_were(folder, output)
        code, said = run(output.command(name.upper()), folder)
        if code != 0 or not os.path.exists(os.path.join(folder, name.upper())):
            problem(row, f"expected it written: exit {code}: {said}")
        if inputs_as_they_were(folder, output) != before:
            problem(row, "an input was changed")


def two_spellings_of_a_new_output(output):
    """Two options naming one file still to be made, by another spelling of its folder."""
    if output.kind == "report":
        return
    target = "out" + output.suffix()
    spellings = [("sub/../" + target, "here/" + target)]
    if WINDOWS:
        spellings += [(target, "SUB/../" + target.upper())]
    for first, second in spellings:
        row = f"{output.label} and another option on one new file ({first}, {second})"
        folder = case_folder(f"new-twice-{output.name}-{len(spellings)}-{len(second)}", output)
        link(".", os.path.join(folder, "here"))
        env = no_display() if output.kind == "play" else None
        expect_refused(row, output, output.command(first, other=second, quiet=False), folder,
                       "are the same file", inputs_as_they_were(folder, output), env)


def reference(output, drive):
    """What a run alone writes: the bytes a whole output has."""
    folder = case_folder(f"reference-{output.name}-{drive}", output)
    code, said = run(output.command(output.name, scenario=drive + ".toml", events=drive + ".jsonl"), folder)
    if code not in (0, 1):
        problem(f"{output.label} alone", f"exit {code}: {said}")
        return None
    return read(os.path.join(folder, output.name))


def planted_link(output, whole):
    """Links planted where a temporary file was once made (NAME.tmp, .NAME.tmp) to a victim."""
    global ROWS
    ROWS += 1
    row = f"{output.label} with links planted at its old temporary names"
    folder = case_folder(f"planted-{output.name}", output)
    victim = os.path.join(folder, "victim.txt")
    with open(victim, "w") as f:
        f.write("not yours\n")
    for name in (output.name + ".tmp", "." + output.name + ".tmp"):
        link("victim.txt", os.path.join(folder, name))
    code, said = run(output.command(output.name, scenario="short.toml", events="short.jsonl"), folder)
    if code not in (0, 1) or read(os.path.join(folder, output.name)) != whole:
        problem(row, f"not written whole: exit {code}: {said}")
    if read(victim) != b"not yours\n":
        problem(row, "written through the link")


def planted_link_at_the_next_name():
    """The writer's first temporary name, taken by a link to a victim: never written through."""
    global ROWS
    ROWS += 1
    folder = os.path.join(OPTIONS.work, "planted-probe")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "victim.txt"), "w") as f:
        f.write("not yours\n")
    link("victim.txt", os.path.join(folder, "taken.tmp"))
    link("nowhere.txt", os.path.join(folder, "dangling.tmp"))
    for first in ("taken.tmp", "dangling.tmp"):
        row = f"a link at the first temporary name ({first})"
        code, said = run(OPTIONS.probe + ["out.txt", first, "whole\n"], folder)
        if code != 0 or read(os.path.join(folder, "out.txt")) != b"whole\n":
            problem(row, f"not written whole: exit {code}: {said}")
        if read(os.path.join(folder, "victim.txt")) != b"not yours\n" or \
                os.path.lexists(os.path.join(folder, "nowhere.txt")):
            problem(row, "written through the link")
        if not os.path.islink(os.path.join(folder, first)):
            problem(row, "the link was replaced")


def unwritable_folder():
    """A folder that takes no new file: read-only, or (for root, whom permissions do not stop)
    /sys, where no one can make a file."""
    folder = os.path.join(OPTIONS.work, "read-only")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.chmod(folder, 0o555)
    for candidate in (folder, "/sys"):
        try:
            open(os.path.join(candidate, "quillon-try"), "w").close()
            os.remove(os.path.join(candidate, "quillon-try"))
        except OSError:
            return candidate
    return None


def unwritable(output, folder):
    global ROWS
    ROWS += 1
    row = f"{output.label} into a folder that takes no file"
    case = case_folder(f"unwritable-{output.name}", output)
    target = folder + "/" + output.name
    env = no_display() if output.kind == "play" else None
    code, said = run(output.command(target, quiet=False), case, env)
    if code != 2 or f"cannot write {target}: " not in said or HEADING in said:
        problem(row, f"expected exit 2 before the run with the cause; got exit {code}: {said}")
    if os.path.exists(target):
        problem(row, f"{target} exists")


def disk_fills(output):
    """The disk fills at 1 KB (a file-size limit, SIGXFSZ ignored so a write fails instead of
    killing the run): exit 2, the cause in the system's words, the older file as it was."""
    global ROWS
    ROWS += 1
    row = f"{output.label} on a disk that fills"
    folder = case_folder(f"full-{output.name}", output)
    with open(os.path.join(folder, output.name), "w") as f:
        f.write("older\n")
    limited = ["sh", "-c", 'trap "" XFSZ; ulimit -f 2; exec "$@"', "sh"]
    code, said = run(limited + output.command(output.name, scenario="short.toml", events="short.jsonl"),
                     folder)
    if code != 2 or not re.search(f"cannot write {re.escape(output.name)}: [A-Z]", said):
        problem(row, f"expected exit 2 with the cause; got exit {code}: {said}")
    if read(os.path.join(folder, output.name)) != b"older\n":
        problem(row, "the older file was changed")
    if leftovers(folder):
        problem(row, f"temporary files left: {leftovers(folder)}")


def full_pipe():
    """A pipe with no room left: the first line a program writes into it waits for a reader."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ: as small as it goes
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"-" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end


def two_at_once(output, wholes):
    """The short drive opens its file and waits, at its first line, on a full pipe; the long one
    runs meanwhile from start to end; then the short one goes on. The file is the short one's
    whole, the last to finish, never the two mixed (report's page: either one's, whole)."""
    global ROWS
    ROWS += 1
    row = f"{output.label} written by two runs at once"
    folder = case_folder(f"two-{output.name}", output)
    read_end, write_end = full_pipe()
    before = set(os.listdir(folder))
    first = subprocess.Popen(output.command(output.name, scenario="short.toml", events="short.jsonl",
                                            quiet=False), cwd=folder, stdout=write_end, stderr=write_end)
    os.close(write_end)
    waited = 0
    while output.streams and set(os.listdir(folder)) == before and waited < 3000:
        time.sleep(0.01)  # until its file is open
        waited += 1
    code, said = run(output.command(output.name), folder)
    rest = drain(read_end, first)
    if code not in (0, 1) or first.returncode not in (0, 1):
        problem(row, f"exit {code} and {first.returncode}: {said}{rest.lstrip('-')}")
    written = read(os.path.join(folder, output.name))
    if output.kind == "report" and written in wholes:
        pass  # report writes its page before its one line: either may finish last
    elif written != wholes[1]:
        what = "the long one's" if written == wholes[0] else "neither run's output"
        problem(row, f"{output.name} is {what} ({len(written or b'')} bytes, "
                     f"{(written or b'').count(0)} NUL), not the short one's whole")
    if leftovers(folder):
        problem(row, f"temporary files left: {leftovers(folder)}")


def table_rows(output, read_only):
    """Every row of one output."""
    same_as_an_input(output)
    same_as_another_output(output)
    other_spellings(output)
    two_spellings_of_a_new_output(output)
    if read_only:
        unwritable(output, read_only)
    if output.kind == "play":
        return  # a drive needs a window: play writes as run does, through the same writer
    wholes = [reference(output, "long"), reference(output, "short")]
    planted_link(output, wholes[1])
    disk_fills(output)
    two_at_once(output, wholes)


def main():
    os.makedirs(OPTIONS.work, exist_ok=True)
    read_only = unwritable_folder()
    planted_link_at_the_next_name()
    for output in OUTPUTS:
        rows, problems = ROWS, len(PROBLEMS)
        table_rows(output, read_only)
        print(f"{output.label}: {ROWS - rows} rows, {len(PROBLEMS) - problems} problems", flush=True)
    if not read_only:
        print("no folder here refuses a new file: the unwritable rows were left out")
    print(f"{ROWS} rows, {len(PROBLEMS)} problems (each said above)")
    return 1 if PROBLEMS else 0


sys.exit(main())
