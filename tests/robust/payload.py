"""What the robustness drivers share: payloads and packages made with real
producers, the tree a ZIP archive should extract to (Python's zipfile as the
oracle), the tree found on disk, and one run of ksfx with no terminal and a
deadline."""
import os
import random
import subprocess
import zipfile

RUN_SECONDS = 30


def text_lines(count, seed):
    rng = random.Random(seed)
    words = ["kestrune", "volume", "header", "stream", "folder", "archive", "entry", "window"]
    return "".join(" ".join(rng.choice(words) + str(rng.randrange(1000)) for _ in range(8)) + "\n"
                   for _ in range(count)).encode()


def write_tree(folder, files):
    """files: {relative path: bytes}, a path ending in '/' a folder."""
    for name, data in files.items():
        path = os.path.join(folder, name)
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def info_zip(folder, files, archive, options=()):
    """An Info-ZIP archive of files in their order; .bin files stored."""
    tree = os.path.join(folder, "tree-" + os.path.basename(archive))
    write_tree(tree, files)
    subprocess.run(["zip", "-q", "-n", ".bin", *options, archive] + list(files), cwd=tree, check=True)


def pack(ksfx, stub, archive, out, options=()):
    subprocess.run([ksfx, "pack", "--stub", stub, *options, "-o", out, archive], check=True,
                   stdout=subprocess.DEVNULL)


def expected_tree(archive):
    """{relative path: bytes} for every file, {relative path: None} for every
    folder, named or implied by a file's path."""
    tree = {}
    with zipfile.ZipFile(archive) as zf:
        for info in zf.infolist():
            name = info.filename.rstrip("/")
            parts = name.split("/")
            for i in range(1, len(parts)):
                tree["/".join(parts[:i])] = None
            tree[name] = None if info.is_dir() else zf.read(info)
    return tree


def tree_on_disk(folder):
    """The same form for what lies below folder."""
    tree = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            tree[os.path.relpath(os.path.join(root, name), folder)] = None
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                tree[os.path.relpath(path, folder)] = f.read()
    return tree


def tree_difference(expected, found):
    """'' when the trees are equal, otherwise the first few differences."""
    problems = []
    for name in sorted(expected.keys() - found.keys()):
        problems.append(f"{name} missing")
    for name in sorted(found.keys() - expected.keys()):
        problems.append(f"{name} not in the payload")
    for name in sorted(expected.keys() & found.keys()):
        if expected[name] != found[name]:
            if expected[name] is None or found[name] is None:
                problems.append(f"{name} is a {'folder' if found[name] is None else 'file'}")
            else:
                problems.append(f"{name} has {len(found[name])} of {len(expected[name])} bytes"
                                if expected[name].startswith(found[name]) else f"{name} differs")
    more = f" (+{len(problems) - 3} more)" if len(problems) > 3 else ""
    return ", ".join(problems[:3]) + more


def run_ksfx(ksfx, arguments, cwd, env=None):
    """(exit code, output) of ksfx ARGUMENTS; exit code None when it did not
    end within RUN_SECONDS. stdin is /dev/null and the run has no
    controlling terminal, so no question can be answered."""
    environment = dict(env if env is not None else os.environ)
    environment.pop("KSFX_PASSWORD", None)
    try:
        done = subprocess.run([ksfx] + arguments, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                              timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired as stopped:
        return None, (stopped.stdout or b"").decode(errors="replace")
    return done.returncode, done.stdout.decode(errors="replace")
