#!/usr/bin/env bash
# Lists the tests a ctest run skipped, each with its reason, from the run's JUnit report
# (ctest --output-junit): the "skipped: ..." line of a script test, the message of a GTEST_SKIP, or
# else what ctest says (a failed fixture, a skip code).
#
# usage: skip-reasons.sh REPORT.xml
set -euo pipefail
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function finish() {
    sub(/ +$/, "", reason)
    if (name != "") print "  " name ": " (reason != "" ? reason : (message != "" ? message : "no reason given"))
    name = ""
  }
  /<testcase / {
    finish()
    if ($0 ~ /status="notrun"/) {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); name = unescape(name)
      reason = ""; message = ""; inSkip = 0
    }
    next
  }
  name == "" { next }
  /<skipped message="/ { message = $0; sub(/.*<skipped message="/, "", message); sub(/".*/, "", message); message = unescape(message) }
  {
    line = $0; sub(/.*<system-out>/, "", line); sub(/<\/system-out>.*/, "", line); line = unescape(line); sub(/[\r ]+$/, "", line)
    if (line ~ /^skipped: /) { sub(/^skipped: /, "", line); reason = line }
    else if (line ~ /^\[  SKIPPED \]/) inSkip = 0
    else if (inSkip && line != "") reason = reason (reason != "" ? " " : "") line
    else if (line ~ /: Skipped$/) inSkip = 1
  }
  /<\/testcase>/ { finish() }
  END { finish() }
' "$1"
