# ctest's output for a reader: a dot for each test passed ("s" skipped,
# "-" disabled), sixty to a line with the count so far; a test that failed
# with its status line and its whole output; then ctest's summary. Columns
# of padding are squeezed out.
#   ctest --output-on-failure ... | awk -f scripts/ctest_compact.awk
function flush() {
  if (marks != "") printf "  %-60s %d/%d\n", marks, done, total
  marks = ""
}
function mark(m) {
  marks = marks m
  if (length(marks) == 60) flush()
}
function squeeze(s) {
  gsub(/ \.\.\.+ */, "  ", s)
  gsub(/   +/, "  ", s)
  return s
}
/^Test project / || /^ *Start +[0-9]+: / || /^Internal ctest/ { next }
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
  failing = 0
  split($1, count, "/")
  done = count[1]
  total = count[2]
  if ($0 ~ / Passed +[0-9.]+ sec *$/) { mark("."); next }
  if ($0 ~ /Skipped/) { mark("s"); next }
  if ($0 ~ /Disabled/) { mark("-"); next }
  flush()
  print squeeze($0)
  failing = 1
  next
}
/tests passed, / { flush(); failing = 0; summary = 1 }
failing || summary { print squeeze($0); next }
{ flush(); print squeeze($0) }
END { flush() }
