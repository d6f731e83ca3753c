#!/usr/bin/env bash
# The closing lines of `make test` when it failed: for each preset whose
# ctest failed, each failed test, and for the Wine suite the scenarios that
# failed (the runner writes them to e2e/failed-scenarios.txt).
# Usage: test-summary.sh PRESET...
echo "make test failed:"
for preset in "$@"; do
  log=build/$preset/Testing/Temporary/LastTestsFailed.log
  if [ ! -s "$log" ]; then
    echo "  $preset: ctest failed with no failed test (see its output above)"
    continue
  fi
  # Lines of "NUMBER:NAME".
  while IFS=: read -r _ name; do
    scenarios=build/$preset/e2e/failed-scenarios.txt
    if [ "$name" = e2e_wizard ] && [ -s "$scenarios" ]; then
      echo "  $preset: $name (scenarios: $(paste -sd' ' "$scenarios"))"
    else
      echo "  $preset: $name"
    fi
  done <"$log"
done
