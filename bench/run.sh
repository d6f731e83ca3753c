#!/usr/bin/env bash
# bench/run.sh BUILD: the throughput benchmarks. Builds the benchmark corpus
# and its archives once (build/corpus, build/bench-archives; see
# ../shared/bench/README.md), the raw DEFLATE streams per kind of content
# (build/bench-streams), then runs each benchmark of BUILD/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$1
SHARED=${KSFX_SHARED:-../shared}
ROUNDS=${BENCH_ROUNDS:-7}

if [ ! -f build/corpus/large/random.bin ]; then
  bash "$SHARED/bench/make-corpus.sh" build/corpus > build/corpus-manifest.txt
fi
if [ ! -f build/bench-archives/big-7z.zip ]; then
  bash "$SHARED/bench/make-archives.sh" build/corpus build/bench-archives > /dev/null
fi
if [ ! -f build/bench-streams/tiny-fixed-blocks.streams ]; then
  python3 bench/deflate_streams.py build/corpus build/bench-archives build/bench-streams
fi

echo "== inflate: zip -9 and 7zz -mx=9 streams, medians of $ROUNDS interleaved rounds"
"$BIN/bench/inflate_bench" build/bench-streams "$ROUNDS"

echo
python3 bench/extract_bench.py "$BIN/ksfx" build/win32/ksfx-stub.exe build/bench-archives "$ROUNDS"

echo "== wizard: the stub under Wine against ksfx.exe extract (needs make build)"
python3 bench/wizard_bench.py .
