#!/usr/bin/env bash
# make_archives.sh CORPUS OUTDIR: the benchmark archives made from the corpus,
# and a Markdown table of their sizes (OUTDIR/archives.md):
#   big.zip          everything, zip -9
#   big-7z.zip       everything, 7-Zip's zip at -mx=9
#   small-files.zip  the 10,000 small files, zip -9
#   stored.zip       everything, zip -0
#   crypt.zip        text/ and gen/ encrypted (password "secret"), zip's default level
#   aes256.zip       text/ and gen/ encrypted with 7-Zip's AES-256 (password "secret"), -mx=5
# Names go to the archivers as a sorted list (folders included) rather than
# through -r, whose order follows readdir, so that the archives come out the
# same on every run; 'zip -9 -@' of such a list holds what 'zip -r -9' would.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 CORPUS OUTDIR" >&2; exit 2; }
export LC_ALL=C TZ=UTC
# 7-Zip's own build is 7zz on Debian 12 and 7z on Debian 13.
SEVENZIP=$(command -v 7zz || command -v 7z) || { echo "$0: no 7zz or 7z" >&2; exit 1; }
mkdir -p "$2"
OUT=$(cd "$2" && pwd)
cd "$1"
rm -f "$OUT"/*.zip

list() { find "$@" | sort; }   # names under the given folders, sorted

list * | zip -q -9 "$OUT/big.zip" -@
list * > "$OUT/all.list"
"$SEVENZIP" a -tzip -mx=9 -bso0 -bsp0 "$OUT/big-7z.zip" "@$OUT/all.list"
rm "$OUT/all.list"
list small | zip -q -9 "$OUT/small-files.zip" -@
list * | zip -q -0 "$OUT/stored.zip" -@
list text gen | zip -q -e -P secret "$OUT/crypt.zip" -@
list text gen > "$OUT/aes.list"
"$SEVENZIP" a -tzip -mx=5 -mem=AES256 -psecret -bso0 -bsp0 "$OUT/aes256.zip" "@$OUT/aes.list"
rm "$OUT/aes.list"

python3 - "$OUT" > "$OUT/archives.md" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
print("| archive | entries | files | uncompressed bytes | archive bytes | archive / uncompressed |")
print("|---|---:|---:|---:|---:|---:|")
for name in sorted(n for n in os.listdir(out) if n.endswith(".zip")):
    infos = zipfile.ZipFile(os.path.join(out, name)).infolist()
    usize = sum(i.file_size for i in infos)
    zsize = os.path.getsize(os.path.join(out, name))
    files = sum(not i.is_dir() for i in infos)
    print(f"| {name} | {len(infos)} | {files} | {usize:,} | {zsize:,} | {zsize / usize:.1%} |")
PY
