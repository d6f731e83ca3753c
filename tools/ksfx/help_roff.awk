# A help text as roff for ksfx's manual page (man_page.sh): the first line
# as it is; a line at the left margin starts a paragraph after a blank line
# or a list, and goes on the one before otherwise; an indented line
# "  TERM   DESCRIPTION" is a tagged paragraph, a deeper one goes on its
# description; the indented lines below an "Example:" or "Examples:"
# heading are shown as they are (no filling, no hyphenation).
function esc(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
# A line of text, guarded where roff or help2man would read a request.
function put(s) { s = esc(s); if (s ~ /^[.'"[\/]/) s = "\\&" s; print s }
function end_example() { if (example) { print ".fi"; print ".RE" } example = 0 }
NR == 1 { put($0); next }
/^$/ { end_example(); joined = 0; next }
/^[^ ]/ {
  end_example()
  if (!joined) print ".PP"
  put($0)
  joined = 1
  examples = $0 ~ /^Examples?:$/
  next
}
examples {
  if (!example) { print ".RS"; print ".nf"; example = 1 }
  put(substr($0, 3))
  next
}
/^  [^ ]/ {
  # "  TERM   DESCRIPTION", or a term too long for its column alone
  joined = 0
  line = substr($0, 3)
  gap = match(line, /  +/)
  print ".TP"
  print "\\fB" esc(gap ? substr(line, 1, gap - 1) : line) "\\fR"
  if (gap) put(substr(line, gap + RLENGTH))
  next
}
/^ +[^ ]/ { sub(/^ +/, ""); put($0) }
END { end_example() }
