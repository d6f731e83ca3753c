#!/usr/bin/env python3
"""compare_tree.py ARCHIVE FOLDER [PASSWORD]: checks that FOLDER holds what
Python's zipfile extracts from ARCHIVE: every file's bytes, its DOS date and
time taken as local time, the read-only attribute as the owner's write bit,
every folder, and nothing else. Prints each difference; exit 1 if any."""
import os
import stat
import sys
import time
import zipfile

archive, folder = sys.argv[1], sys.argv[2]
password = sys.argv[3].encode() if len(sys.argv) > 3 and sys.argv[3] else None
problems, expected = [], set()
with zipfile.ZipFile(archive) as zf:
    for info in zf.infolist():
        name = os.path.normpath(info.filename.rstrip("/"))  # "./a" is "a"
        if name == ".":
            continue
        path = os.path.join(folder, name)
        parts = name.split("/")
        for i in range(1, len(parts)):
            expected.add("/".join(parts[:i]))
        expected.add(name)
        if info.is_dir():
            if not os.path.isdir(path):
                problems.append(f"{name}: folder missing")
            continue
        if not os.path.isfile(path):
            problems.append(f"{name}: file missing")
            continue
        with open(path, "rb") as f:
            if f.read() != zf.read(info, pwd=password):
                problems.append(f"{name}: contents differ")
        st = os.stat(path)
        when = time.mktime(info.date_time + (0, 0, -1))
        if int(st.st_mtime) != int(when):
            problems.append(f"{name}: time {time.ctime(st.st_mtime)}, expected {time.ctime(when)}")
        readonly = bool(info.external_attr & 1)
        if readonly != (not st.st_mode & stat.S_IWUSR):
            problems.append(f"{name}: read-only {not readonly}, expected {readonly}")
for root, dirs, files in os.walk(folder):
    for entry in dirs + files:
        rel = os.path.relpath(os.path.join(root, entry), folder)
        if rel not in expected:
            problems.append(f"{rel}: not in the archive")
print("\n".join(problems))
sys.exit(1 if problems else 0)
