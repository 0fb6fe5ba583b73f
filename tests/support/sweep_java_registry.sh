#!/usr/bin/env bash
# Removes what runtime tests register in the build tree's prefix and leave beside the test programs,
# so that a killed run cannot hand a registered runtime to the next run's searches. The prefix has no
# Java of its own: everything below these keys was written by tests.
# usage: sweep_java_registry.sh BIN_DIR
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/wine-env.sh"
close_caller_descriptors
wine_prepare_prefix
for key in 'HKLM\SOFTWARE\JavaSoft' 'HKLM\SOFTWARE\korvalent' 'HKCU\SOFTWARE\korvalent'; do
  wine reg delete "$key" /f </dev/null >/dev/null 2>&1
done
rm -rf "$1"/jvms_*
exit 0
