#!/usr/bin/env bash
# bench/run.sh BUILD: the throughput benchmarks. Makes the benchmark corpus
# (build/corpus, by make_corpus.py), its archives (build/bench-archives, by
# make_archives.sh) and the raw DEFLATE streams of each kind of content
# (build/bench-streams, by deflate_streams.py), each of them again only when
# a script it comes from has changed; then runs each benchmark of BUILD/bench,
# and ksfx pack against zip and 7-Zip (BENCH_PACK_ROUNDS rounds, default 3).
# BENCH_TABLES, a list of inflate, extract, wizard and pack (default all of
# them), runs those tables alone: e.g. BENCH_TABLES=pack make bench.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$1
ROUNDS=${BENCH_ROUNDS:-7}
TABLES=" ${BENCH_TABLES:-inflate extract wizard pack} "
wanted() { [[ $TABLES == *" $1 "* ]]; }
export PYTHONDONTWRITEBYTECODE=1  # no __pycache__ in the source tree

digest() { cat "$@" | sha256sum | cut -c1-16; }
# build_once DIR KEY COMMAND...: unless DIR.key holds KEY, DIR anew by COMMAND,
# then KEY into DIR.key. A key is the digest of the scripts a folder comes
# from, after those of the folders it is made from.
build_once() {
  local dir=$1 key=$2
  shift 2
  [ "$(cat "$dir.key" 2>/dev/null)" = "$key" ] && return
  echo "== making $dir"
  rm -rf "$dir" "$dir.key"
  "$@"
  echo "$key" > "$dir.key"
}
corpus=$(digest bench/make_corpus.py bench/corpus/*.py)
archives=$corpus-$(digest bench/make_archives.sh)
streams=$archives-$(digest bench/deflate_streams.py)
mkdir -p build
build_once build/corpus "$corpus" \
  bash -c 'python3 bench/make_corpus.py build/corpus > build/corpus-manifest.txt'
build_once build/bench-archives "$archives" \
  bash bench/make_archives.sh build/corpus build/bench-archives
build_once build/bench-streams "$streams" \
  python3 bench/deflate_streams.py build/corpus build/bench-archives build/bench-streams
echo "== corpus: $(tail -1 build/corpus-manifest.txt) (build/corpus-manifest.txt)"
echo

if wanted inflate; then
  echo "== inflate: zip -9 and 7-Zip -mx=9 streams, medians of $ROUNDS interleaved rounds"
  "$BIN/bench/inflate_bench" build/bench-streams "$ROUNDS"
  echo
fi
if wanted extract; then
  python3 bench/extract_bench.py "$BIN/ksfx" build/win32/ksfx-stub.exe build/bench-archives "$ROUNDS"
fi
if wanted wizard; then
  echo "== wizard: the stub under Wine against ksfx.exe extract (needs make build)"
  python3 bench/wizard_bench.py .
fi
if wanted pack; then
  echo "== pack: ksfx pack against zip -9 and 7-Zip's ZIP writer, per kind of content"
  python3 bench/pack_bench.py "$BIN/ksfx" build/win32/ksfx-stub.exe build/corpus "${BENCH_PACK_ROUNDS:-3}"
fi
