#!/usr/bin/env bash
# scripts/skip-reasons.sh names each skipped test of a ctest report with its reason: the message of a
# GTEST_SKIP (as a Windows test program writes it, with carriage returns and escaped characters), the
# "skipped:" line of a script test, or what ctest says; tests that ran are not named.
#
# usage: skip_reasons_test.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
cr=$'\r'
cat > "$work/report.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="build" tests="4" skipped="3">
	<testcase name="unpacking_test.RuntimeArchive.SharedCorpus" classname="x" time="0.2" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>Running main() from gtest_main.cc$cr
[ RUN      ] RuntimeArchive.SharedCorpus$cr
Z:\\work\\tests\\unpacking\\unpacking_test.cpp(776): Skipped$cr
the shared tar corpus (&quot;../shared/tar-corpus&quot;) is absent &amp; $cr
not copied$cr
$cr
[  SKIPPED ] RuntimeArchive.SharedCorpus (0 ms)$cr
</system-out>
	</testcase>
	<testcase name="instance_gui" classname="instance_gui" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>starting Xvfb
skipped: Xvfb is needed for a display &lt;scripts/setup.sh&gt;
</system-out>
	</testcase>
	<testcase name="dialog_gui" classname="dialog_gui" time="0" status="notrun">
		<skipped message="Fixture dependency failed"/>
		<system-out></system-out>
	</testcase>
	<testcase name="core_test.Skipped.Passes" classname="x" time="0.1" status="run">
		<system-out>skipped: not this one
</system-out>
	</testcase>
</testsuite>
XML
expected="  unpacking_test.RuntimeArchive.SharedCorpus: the shared tar corpus (\"../shared/tar-corpus\") is absent & not copied
  instance_gui: Xvfb is needed for a display <scripts/setup.sh>
  dialog_gui: Fixture dependency failed"
got=$(bash "$source_dir/scripts/skip-reasons.sh" "$work/report.xml") || { echo "FAIL: the script failed"; exit 1; }
if [ "$got" != "$expected" ]; then
  echo "FAIL: expected"
  echo "$expected"
  echo "got"
  echo "$got"
  exit 1
fi
echo "skip reasons named"
