#!/usr/bin/env bash
# Writes ksfx's manual page: help2man over `ksfx --help`, a COMMANDS section
# made of each command's own --help, and the fixed sections of ksfx.h2m.
# Usage: man_page.sh KSFX KSFX.H2M OUT
set -euo pipefail
ksfx=$1 fixed=$2 out=$3
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT

# The commands: the first word of each line of the Subcommands list.
names=$("$ksfx" --help | awk '/^Subcommands:/ { list = 1; next } /^[^ ]/ { list = 0 }
                             list && NF { sub(/,$/, "", $1); print $1 }')

# One command's help as roff: its summary, the usage line, each heading as
# a paragraph and each option as a tagged paragraph. Lines that roff or
# help2man's include format would take as requests ('.', "'", '[', '/' at
# the start) are guarded with \&.
{
  echo "[COMMANDS]"
  for name in $names; do
    echo ".SS \"ksfx $name\""
    "$ksfx" "$name" --help | awk '
      function esc(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
      function put(s) { s = esc(s); if (s ~ /^[.'"'"'[\/]/) s = "\\&" s; print s }
      NR == 1 { put($0); next }
      /^[^ ]/ { print ".PP"; put($0); next }
      /^  [^ ]/ {
        # "  TERM   DESCRIPTION", or a term too long for its column alone
        line = substr($0, 3)
        gap = match(line, /  +/)
        print ".TP"
        print "\\fB" esc(gap ? substr(line, 1, gap - 1) : line) "\\fR"
        if (gap) put(substr(line, gap + RLENGTH))
        next
      }
      /^ +[^ ]/ { sub(/^ +/, ""); put($0) }'
  done
} >"$commands"

"${HELP2MAN:-help2man}" --no-info --section 1 --name "make Kestrune self-extracting packages and read them" \
  --include "$commands" --include "$fixed" --output "$out" "$ksfx"
