#!/usr/bin/env bash
# The installed ksfx: installs the build into a scratch prefix, moves the
# tree and packs with it without --stub; checks the stub lookup in each
# layout, the manual page and the bash completion.
# Usage: install_test.sh BUILD_DIR [CMAKE]
set -uo pipefail
export LC_ALL=C
build=$1 cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# --- install, then move the tree: nothing may point back to where it was made
"$cmake" --install "$build" --prefix "$work/staged" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
mkdir -p "$work/moved"
mv "$work/staged" "$work/moved/tree"
prefix=$work/moved/tree
ksfx=$prefix/bin/ksfx
for file in bin/ksfx share/ksfx/ksfx-stub.exe share/man/man1/ksfx.1 share/bash-completion/completions/ksfx; do
  [ -s "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$ksfx" ] || { echo "FAIL: no $ksfx to run"; exit 1; }

# --- packing without --stub: a package that tests and extracts to its payload
mkdir -p "$work/payload/sub"
echo "first file" >"$work/payload/a.txt"
seq 1 2000 >"$work/payload/sub/numbers.txt"
(cd "$work/payload" && zip -qr "$work/in.zip" .)

# PackAndCheck NAME PROGRAM [OPTION...]: packs in.zip with PROGRAM, then
# tests the package and extracts it with the installed ksfx.
PackAndCheck() {
  local name=$1 program=$2 package=$work/$1.exe
  shift 2
  "$program" pack "$@" -o "$package" "$work/in.zip" || { fail "$name: pack"; return; }
  "$ksfx" test "$package" >/dev/null || fail "$name: ksfx test"
  rm -rf "$work/out"
  "$ksfx" extract -q -d "$work/out" "$package" >/dev/null && diff -r "$work/payload" "$work/out" >/dev/null ||
    fail "$name: extracted files differ from the payload"
}

# Each layout the stub is found in, with a copy of the installed program.
mkdir -p "$work/beside" "$work/build/native" "$work/build/win32" "$work/links"
cp "$ksfx" "$prefix/share/ksfx/ksfx-stub.exe" "$work/beside/"
cp "$ksfx" "$work/build/native/"
cp "$prefix/share/ksfx/ksfx-stub.exe" "$work/build/win32/"
ln -s "$ksfx" "$work/links/ksfx"
PackAndCheck moved-tree "$ksfx"
PackAndCheck beside-the-program "$work/beside/ksfx"
PackAndCheck build-folders "$work/build/native/ksfx"
PackAndCheck through-a-link "$work/links/ksfx"

# No stub anywhere: one line naming every place looked in, and --stub still serves.
mv "$prefix/share/ksfx/ksfx-stub.exe" "$work/stub.exe"
if "$ksfx" pack -o "$work/none.exe" "$work/in.zip" 2>"$work/error"; then
  fail "packed with no stub to be found"
fi
for expected in "no stub found" "$prefix/bin/ksfx-stub.exe" "$prefix/share/ksfx/ksfx-stub.exe" "--stub FILE"; do
  grep -qF -- "$expected" "$work/error" || fail "the no-stub error lacks '$expected': $(cat "$work/error")"
done
[ ! -e "$work/none.exe" ] || fail "a package was written with no stub"
PackAndCheck given-stub "$ksfx" --stub "$work/stub.exe"
mv "$work/stub.exe" "$prefix/share/ksfx/ksfx-stub.exe"

# --- the manual page: renders without warnings, with every command and option
# The commands of `ksfx --help` and the options of a help text.
Commands() { "$ksfx" --help | awk '/^Subcommands:/ { list = 1; next } /^[^ ]/ { list = 0 }
                                   list && NF { sub(/,$/, "", $1); print $1 }'; }
Options() { grep -oE -- '^  (-[a-z],)?--[a-z-]+' | tr ',' '\n' | sed 's/^ *//'; }
# The words of a text, one space between each.
Words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
# Lines sorted, on one line: "a, b, c".
Joined() { sort | grep -v '^$' | paste -sd, | sed 's/,/, /g'; }

page=$prefix/share/man/man1/ksfx.1
LC_ALL=C MANWIDTH=200 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err" || fail "man -l $page"
[ ! -s "$work/page.err" ] || fail "man -l warns: $(cat "$work/page.err")"
grep -q '^NAME' "$work/page.txt" && grep -q '^COMMANDS' "$work/page.txt" || fail "the manual page lacks NAME or COMMANDS"
commands=$(Commands)
[ -n "$commands" ] || fail "no commands in ksfx --help"
for command in $commands; do
  grep -qx "   ksfx $command" "$work/page.txt" || fail "the manual page has no section for ksfx $command"
  # The command's section: from its heading to the next one.
  section=$(awk -v head="   ksfx $command" '$0 == head { on = 1; next } /^   [^ ]|^[^ ]/ { on = 0 } on' "$work/page.txt")
  # It says what the command's --help says, word for word, whatever the
  # layout.
  [ "$(Words <<<"$section")" = "$("$ksfx" "$command" --help | Words)" ] ||
    fail "the manual page's ksfx $command differs from its --help: $(diff <(Words <<<"$section" | tr ' ' '\n') \
      <("$ksfx" "$command" --help | Words | tr ' ' '\n') | grep '^[<>]' | paste -sd' ')"
done

# --- the manual page's text as a reader sees it, on a narrow terminal where
# filling and hyphenation would show: each paragraph of a command's --help
# (lines at the left margin, one after the other) one paragraph of the page,
# each example line whole on a line of its own, no word broken at a line's
# end; and the package's switches and exit codes, as the stub's /? box
# gives them.
LC_ALL=C.UTF-8 MANWIDTH=60 man -l "$page" >"$work/narrow.txt" 2>/dev/null || fail "man -l $page at 60 columns"
# The paragraphs of a text, one a line, words one space apart.
Paragraphs() { awk 'NF { sub(/^ +/, ""); sub(/ +$/, ""); gsub(/ +/, " "); text = text (text ? " " : "") $0; next }
                    text { print text; text = "" } END { if (text) print text }'; }
Paragraphs <"$work/narrow.txt" >"$work/narrow.paragraphs"
for command in $commands; do
  "$ksfx" "$command" --help >"$work/help.txt"
  # The help's paragraphs of more than one line at the left margin (the
  # first line, the summary, stands alone).
  awk 'NR > 1 && /^[^ ]/ { text = text (text ? " " : "") $0; lines++; next }
       { if (lines > 1) print text; text = ""; lines = 0 } END { if (lines > 1) print text }' "$work/help.txt" |
    while IFS= read -r paragraph; do
      grep -qxF -- "$paragraph" "$work/narrow.paragraphs" ||
        fail "ksfx $command: the paragraph '$paragraph' is not one paragraph of the manual page"
    done
  awk '/^Examples?:$/ { on = 1; next } !/^  / { on = 0 } on { sub(/^ +/, ""); print }' "$work/help.txt" |
    while IFS= read -r example; do
      grep -qE -- "^ +$(sed 's/[][\.*^$/+?(){}|]/\\&/g' <<<"$example")\$" "$work/narrow.txt" ||
        fail "ksfx $command: the example '$example' is not a whole line of the manual page"
    done
done
broken=$(grep -nE '(‐|[[:alpha:]]-)$' "$work/narrow.txt")
[ -z "$broken" ] || fail "the manual page breaks words at the line's end: $broken"
switch_help=$build/tools/ksfx/switch_help
if [ -x "$switch_help" ]; then
  # The section's words after its own first sentence are the /? text's.
  switches=$(awk '$0 == "PACKAGE SWITCHES" { on = 1; next } /^[^ ]/ { on = 0 } on' "$work/page.txt" | Words)
  [ "${switches#*in a box. }" = "$("$switch_help" | Words)" ] ||
    fail "the manual page's PACKAGE SWITCHES differ from the stub's /? text: $switches"
else
  fail "no $switch_help to compare the PACKAGE SWITCHES section with"
fi

# --- make install, after the build: installs the same tree and writes nothing
# into build/ (sudo make install after a build by the user leaves it theirs).
source=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(cd "$build" && pwd)" = "$source/build/native" ]; then
  if [ ! -e "$source/build/.built" ] ||
     [ -n "$(cd "$source" && find CMakeLists.txt CMakePresets.json cmake scripts src tools -type f -newer build/.built ! -name '*.pyc' -print -quit)" ]; then
    echo "make install not tried: no make build since the sources changed"
  else
    touch "$work/before-install"
    make -s -C "$source" install PREFIX="$work/made" >"$work/make-install.log" 2>&1 ||
      fail "make install: $(cat "$work/make-install.log")"
    for file in bin/ksfx share/ksfx/ksfx-stub.exe share/man/man1/ksfx.1 share/bash-completion/completions/ksfx; do
      cmp -s "$work/made/$file" "$prefix/$file" || fail "make install: $file differs from cmake --install's"
    done
    # (ctest's own logs and the Wine suite's scratch folder left aside)
    written=$(find "$source/build" -newer "$work/before-install" -not -path '*/Testing/*' -not -path '*/e2e/*' -print |
      head -5)
    [ -z "$written" ] || fail "make install wrote into build/: $written"
  fi
fi

# --- the bash completion
completion=$prefix/share/bash-completion/completions/ksfx
bash -n "$completion" || fail "bash -n $completion"
mkdir -p "$work/files/sub folder"
touch "$work/files/in.zip" "$work/files/notes.txt"

# Completions WORD...: what the completion offers for the command line WORD...
# (the cursor in the last word), sorted, on one line: "a, b, c".
Completions() {
  (cd "$work/files" && bash -c 'source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _ksfx; printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@") | Joined
}

while IFS='|' read -r words expected; do
  eval "set -- $words"
  got=$(Completions "$@")
  [ "$got" = "$expected" ] || fail "completing '$words': got '$got', expected '$expected'"
done <<'ROWS'
ksfx p|pack
ksfx ''|extract, info, list, pack, test, version
ksfx e|extract
ksfx --ver|--version
ksfx pack --fl|--floppy
ksfx l --j|--json
ksfx extract --overwrite ''|all, ask, none
ksfx extract --overwrite a|all, ask
ksfx extract --overwrite =|all, ask, none
ksfx extract --overwrite = n|none
ksfx extract -d ''|sub folder
ksfx pack --caption ''|
ksfx test -p ''|
ksfx pack ''|in.zip, notes.txt, sub folder
ksfx pack -o pkg.exe i|in.zip
ksfx pack --stub n|notes.txt
ksfx pack --description-file = n|notes.txt
ksfx version ''|
ROWS

# Every command and option ksfx has is offered, and nothing it lacks.
[ "$(Completions ksfx '')" = "$(Joined <<<"$commands")" ] ||
  fail "completed commands '$(Completions ksfx '')' differ from ksfx --help's '$(echo $commands)'"
for command in '' $commands; do
  expected=$("$ksfx" $command --help | Options | Joined)
  got=$(Completions ksfx $command -)
  [ "$got" = "$expected" ] || fail "ksfx $command options: completion offers '$got', --help lists '$expected'"
done

exit $status
