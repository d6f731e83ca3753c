#!/usr/bin/env python3
r"""make demo: packs examples/ into build/demo/setup.exe and runs it under
Wine, through its four pages, with a screenshot of each page saved beside it
(build/demo/1-welcome.png ... 4-complete.png); then the Extracting page of
build/demo/greek.exe, whose files have Greek names (5-extracting-greek.png).
Lists what they extracted.

The window is shown on the user's display when there is one (with a pause on
each page to watch), otherwise on a headless Xvfb. The run is driven by the
end-to-end suite's driver. The package proposes C:\Kestrune Demo, a folder
that the Wine prefix's drive C: links to build/demo/extracted. An older
readme.txt waits there, so the wizard asks before replacing it: the
Extracting page stays on screen long enough to be photographed. So does an
older copy of one of greek.exe's files.
"""
import os
import shutil
import subprocess
import sys
import zipfile

from wine_session import WineSession, run_photographed, windows

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(SOURCE, "build")
DEMO = os.path.join(BUILD, "demo")
KSFX = os.path.join(BUILD, "native", "ksfx")
STUB = os.path.join(BUILD, "win32", "ksfx-stub.exe")
DRIVER = os.path.join(BUILD, "win32", "tests", "e2e", "e2e-driver.exe")
EXAMPLES = os.path.join(SOURCE, "examples")
PAGES = ["1-welcome", "2-destination", "3-extracting", "4-complete", "5-extracting-greek"]
# greek.exe's files, the one that waits there last (its overwrite question
# then comes late in the run).
GREEK = ["Ελληνικά/Ιστορία.txt", "Ελληνικά/Αλφάβητο.txt"]
# The destination the package proposes: what a user would see there.
DESTINATION = "C:\\Kestrune Demo"


def make_package():
    archive = os.path.join(DEMO, "examples.zip")
    names = sorted(os.path.relpath(os.path.join(folder, f), EXAMPLES)
                   for folder, _, files in os.walk(EXAMPLES) for f in files)
    # readme.txt last: the overwrite question then comes late in the run.
    names.sort(key=lambda name: name == "readme.txt")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            z.write(os.path.join(EXAMPLES, name), name)
    package = os.path.join(DEMO, "setup.exe")
    subprocess.run([KSFX, "pack", "--stub", STUB, "--caption", "Kestrune SFX Demo",
                    "--description", "A few sample files, packed from the examples folder.\r\n\r\n"
                    "Press Next, choose a folder and the wizard extracts them there; Finish opens "
                    "the readme.", "--folder", DESTINATION, "--launch", "readme.txt",
                    "--confirm-overwrite", "-o", package, archive], check=True, timeout=60)
    return package


def make_greek_package():
    archive = os.path.join(DEMO, "greek.zip")
    # zipfile marks names that are not ASCII as UTF-8 (flag bit 11).
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in GREEK:
            z.writestr(name, f"{name}: a file whose name is Greek.\r\n")
    subprocess.run([KSFX, "pack", "--stub", STUB, "--caption", "Kestrune SFX Demo",
                    "--description", "Files with Greek names.", "--folder", DESTINATION,
                    "--confirm-overwrite", "-o", os.path.join(DEMO, "greek.exe"), archive],
                   check=True, timeout=60)


def main():
    os.makedirs(DEMO, exist_ok=True)
    make_package()
    make_greek_package()
    extracted = os.path.join(DEMO, "extracted")
    shutil.rmtree(extracted, ignore_errors=True)
    os.makedirs(extracted)
    open(os.path.join(extracted, "readme.txt"), "w").write("An older readme.\n")
    older = os.path.join(extracted, *GREEK[-1].split("/"))
    os.makedirs(os.path.dirname(older))
    open(older, "w", encoding="utf-8").write("An older file.\n")

    wine = WineSession(os.path.join(DEMO, "prefix"))
    try:
        visible = wine.use_display(visible=True)
        print(f"demo: running build/demo/setup.exe under Wine "
              f"({'in a window on ' + wine.env['DISPLAY'] if visible else 'headless'})", flush=True)
        wine.prepare()
        # The destination on the prefix's drive C: is build/demo/extracted.
        link = os.path.join(wine.env["WINEPREFIX"], "drive_c", DESTINATION[3:])
        if os.path.isdir(link) and not os.path.islink(link):
            shutil.rmtree(link)
        elif os.path.lexists(link):
            os.remove(link)
        os.symlink(extracted, link)
        env = dict(wine.env, KSFX_DEMO_PAUSE="1500" if visible else "400")
        log = os.path.join(DEMO, "driver.log")
        code = run_photographed(["wine", DRIVER, "demo", windows(DEMO), windows(DEMO)], log, DEMO,
                                env, timeout=180)
        if code != 0:
            sys.exit("demo: the wizard did not go through its pages:\n" + open(log).read())
    finally:
        wine.cleanup()

    print("demo: screenshots:", ", ".join(f"build/demo/{page}.png" for page in PAGES))
    print("demo: extracted to build/demo/extracted:")
    for folder, _, files in sorted(os.walk(extracted)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            print(f"  {os.path.getsize(path):6} {os.path.relpath(path, extracted)}")


if __name__ == "__main__":
    main()
