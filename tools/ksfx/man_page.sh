#!/usr/bin/env bash
# Writes ksfx's manual page: help2man over `ksfx --help`, a COMMANDS section
# made of each command's own --help, a PACKAGE SWITCHES section of the
# stub's /? text (printed by SWITCH_HELP), and the fixed sections of ksfx.h2m.
# Usage: man_page.sh KSFX SWITCH_HELP KSFX.H2M OUT
set -euo pipefail
ksfx=$1 switch_help=$2 fixed=$3 out=$4
here=$(dirname "$0")
commands=$(mktemp) switches=$(mktemp)
trap 'rm -f "$commands" "$switches"' EXIT

# The commands: the first word of each line of the Subcommands list.
names=$("$ksfx" --help | awk '/^Subcommands:/ { list = 1; next } /^[^ ]/ { list = 0 }
                             list && NF { sub(/,$/, "", $1); print $1 }')

# One command's help as roff: its summary, the usage line, each heading as
# a paragraph and each option as a tagged paragraph. Lines of text that
# follow one another without a blank line are one paragraph, as in the
# help; the lines below an "Example:" heading are kept as they are, never
# filled or hyphenated. Lines that roff or help2man's include format would
# take as requests ('.', "'", '[', '/' at the start) are guarded with \&.
{
  echo "[COMMANDS]"
  for name in $names; do
    echo ".SS \"ksfx $name\""
    "$ksfx" "$name" --help | awk -f "$here/help_roff.awk"
  done
} >"$commands"

# The package's own switches: the stub's /? text, its exit codes as a list.
{
  echo "[PACKAGE SWITCHES]"
  echo "A package made by \\fBksfx pack\\fR takes these switches on its command"
  echo "line; run with \\fB/?\\fR it shows them in a box."
  echo ".PP"
  "$switch_help" | awk -f "$here/help_roff.awk"
} >"$switches"

"${HELP2MAN:-help2man}" --no-info --section 1 --name "make Kestrune self-extracting packages and read them" \
  --include "$commands" --include "$switches" --include "$fixed" --output "$out" "$ksfx"
