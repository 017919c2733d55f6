#!/usr/bin/env python3
"""sim/win/check_unicode_folder.py - the developer's zip unpacked into a folder named with Latin,
Cyrillic and CJK letters and a space, run under Wine as a Windows user would: a scenario with such
a name whose iniFile has one too, every output option into such files, ini on such a file,
wildcards (in a folder's name too), a folder run, and scenarios saved as UTF-16. Every path is
printed as typed, backslashes kept; everything printed and written is UTF-8.

Usage: check_unicode_folder.py WINE DEV_ZIP WORK
Exit 0, or 1 with each check that failed.
"""
import os
import shutil
import subprocess
import sys
import zipfile

FOLDER = "Mods J\u00fcrgen \u041c\u043e\u0434\u0441 \u6a21\u7ec4"
SUB = "\u041c\u043e\u0434\u0441 \u6a21\u7ec4"                      # Модс 模组
INI = "J\u00fcrgen \u041c\u043e\u0434\u0441 \u6a21\u7ec4.ini"          # Jürgen Модс 模组.ini
SCENARIO = SUB + "\\J\u00fcrgen \u6a21\u7ec4.toml"                   # Модс 模组\Jürgen 模组.toml
SAVE_AS = "save it as UTF-8 (in Notepad: File, Save As, Encoding: UTF-8) and run it again"

faults = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        faults.append(what)
    return ok


def run(wine, folder, *arguments):
    """quillon-sim.exe with these arguments, as cmd hands them on; (exit, stdout, stderr)."""
    done = subprocess.run([wine, os.path.join(folder, "quillon-sim.exe"), *arguments], cwd=folder,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    said = f"quillon-sim.exe {' '.join(arguments)}"
    try:
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")
    except UnicodeDecodeError as error:
        check(False, f"{said} prints UTF-8: {error}: {done.stdout + done.stderr!r}")
        return done.returncode, "", ""


def utf8_file(folder, name):
    path = os.path.join(folder, name.replace("\\", os.sep))
    if not check(os.path.isfile(path) and os.path.getsize(path) > 0, f"{name} written"):
        return ""
    try:
        with open(path, encoding="utf-8") as text:
            return text.read()
    except UnicodeDecodeError as error:
        check(False, f"{name} is UTF-8: {error}")
        return ""


def main():
    wine, dev_zip, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, FOLDER)
    with zipfile.ZipFile(dev_zip) as unpacked:
        unpacked.extractall(folder)
    os.makedirs(os.path.join(folder, "inis"))
    os.makedirs(os.path.join(folder, SUB))
    shutil.copy(os.path.join(folder, "scenarios", "files", "quillon-utf16.ini"),
                os.path.join(folder, "inis", INI))
    shutil.copy(os.path.join(folder, "quillon.ini"), os.path.join(folder, "inis", "shipped " + INI))
    with open(os.path.join(folder, "scenarios", "ini-file.toml"), encoding="utf-8") as model:
        text = model.read().replace('iniFile = "files/quillon-utf16.ini"',
                                    "iniFile = '..\\inis\\" + INI + "'")
    scenario = SCENARIO.replace("\\", os.sep)
    with open(os.path.join(folder, scenario), "w", encoding="utf-8", newline="\r\n") as out:
        out.write(text)

    # A scenario and its iniFile named in any letters, and every output into such files.
    outputs = {"--trace": SUB + "\\\u0442\u0440\u0430\u0441\u0441\u0430.jsonl",
               "--csv": SUB + "\\\u043a\u0430\u0434\u0440\u044b \u5e27.csv",
               "--events": SUB + "\\\u0441\u043e\u0431\u044b\u0442\u0438\u044f.jsonl",
               "--report": SUB + "\\\u043e\u0442\u0447\u0451\u0442 \u62a5\u544a.html",
               "--junit": SUB + "\\J\u00fcrgen.xml"}
    options = [word for option, name in outputs.items() for word in (option, name)]
    code, out, err = run(wine, folder, "run", SCENARIO, "--plugin", ".\\quillon.asi", *options)
    check(code == 0 and err == "", f"run {SCENARIO} with every output: exit {code} {err}")
    for option, name in outputs.items():
        said = {"--trace": "trace", "--csv": "csv", "--events": "events", "--report": "report",
                "--junit": "junit"}[option]
        check(f"\n{said}: {name}\n" in out, f"the run says {said}: {name} as typed")
        utf8_file(folder, name)
    events = utf8_file(folder, outputs["--events"])
    check(f'"iniFile":"{INI}"' in events, f"the events name the iniFile {INI}")
    junit = utf8_file(folder, outputs["--junit"])
    check(f'file="{SCENARIO}"' in junit, f"the JUnit file names {SCENARIO} as typed")

    # The same scenario saved as UTF-16, little and big endian, with the mark: the same run.
    for encoding, name in (("utf-16-le", "le"), ("utf-16-be", "be")):
        with open(os.path.join(folder, SUB, name + ".toml"), "wb") as out16:
            out16.write(("\ufeff" + text.replace("\n", "\r\n")).encode(encoding))
        code, out16, err = run(wine, folder, "run", "-q", SUB + "\\" + name + ".toml")
        check(code == 0 and err == "" and "ok, 3 of 3 expectations held" in out16,
              f"a UTF-16 ({name}) scenario runs: exit {code} {out16}{err}")
    with open(os.path.join(folder, SUB, "cut.toml"), "wb") as cut:
        cut.write(("\ufeff" + text).encode("utf-16-le")[:-1])
    code, out, err = run(wine, folder, "run", SUB + "\\cut.toml")
    check(code == 2 and err.startswith(SUB + "\\cut.toml:") and SAVE_AS in err,
          f"a UTF-16 scenario cut short is refused with advice: exit {code} {err}")

    # ini on a file so named: the shipped settings, nothing to warn about.
    ini = "inis\\shipped " + INI
    code, out, err = run(wine, folder, "ini", ini)
    check(code == 0 and err == "" and out.startswith(ini + " as the plug-in reads it:\n") and
          "maxVel             300 km/h" in out, f"ini {ini}: exit {code} {out}{err}")

    # Wildcards, in a folder's name too; a name that matches nothing is a missing file.
    shipped = sorted(name for name in os.listdir(os.path.join(folder, "scenarios"))
                     if name.endswith(".toml"))
    code, out, err = run(wine, folder, "run", "-q", "scenarios\\*.toml", "--junit", "all.xml")
    check(code == 0 and f"total: {len(shipped)} scenarios, {len(shipped)} ok" in out,
          f"run scenarios\\*.toml runs every one: exit {code} {out}{err}")
    junit = utf8_file(folder, "all.xml")
    check(all(f'file="scenarios\\{name}"' in junit for name in shipped),
          "each is named scenarios\\NAME.toml, as typed")
    code, out, err = run(wine, folder, "run", "-q", "scen?rios\\frame-rate-*.toml")
    check(code == 0 and "total: 2 scenarios, 2 ok" in out,
          f"run scen?rios\\frame-rate-*.toml: exit {code} {out}{err}")
    code, out, err = run(wine, folder, "run", "-q", "scenarios\\nothing*.toml")
    check(code == 2 and "scenarios\\nothing*.toml: no such scenario file or folder" in err,
          f"a wildcard that matches nothing: exit {code} {out}{err}")

    # A folder's files joined with the folder as typed.
    code, out, err = run(wine, folder, "run", "-q", "scenarios", "--junit", "folder.xml")
    junit = utf8_file(folder, "folder.xml")
    check(code == 0 and 'file="scenarios\\vehicles.toml"' in junit,
          f"run scenarios names scenarios\\vehicles.toml: exit {code} {err}")

    print(f"{len(faults)} of the checks failed" if faults else "every check held")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
