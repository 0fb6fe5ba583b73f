#!/usr/bin/env bash
# The export table of the launcher, or of the helper library built from the same natives, against the
# natives its Java classes declare: every native of the sixteen classes of the win32 package has its
# export under its JNI short name, registerNatives is exported too, and nothing else is.
# Usage: export_table_test.sh LAUNCHER.exe|LIBRARY.dll CLASSES_DIR
set -euo pipefail
export LC_ALL=C
exe=$1
classes=$2
package=com/tarvelink/runtime/installer/platform/win32
expected_classes=16
expected_natives=83

# The names of the export table, one a line.
exported=$(x86_64-w64-mingw32-objdump -p "$exe" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' | sort)

# "CLASS METHOD" for each native that the compiled classes declare (CLASS dotted, as javap writes it).
natives=$(javap -p "$classes/$package"/*.class | awk '
  /^[^ ].* (class|interface) / { for (i = 1; i < NF; i++) if ($i == "class" || $i == "interface") cls = $(i + 1); next }
  / native / { head = $0; sub(/\(.*/, "", head); n = split(head, words, " "); print cls " " words[n] }')

# The JNI short name: "_" becomes "_1", "$" becomes "_00024", then the dots of the class become "_".
mangle() { sed -e 's/_/_1/g' -e 's/\$/_00024/g' -e 's/\./_/g'; }
expected=$( (echo registerNatives
  while read -r cls method; do
    echo "Java_$(mangle <<<"$cls")_$(mangle <<<"$method")"
  done <<<"$natives") | sort)

status=0
class_count=$(cut -d' ' -f1 <<<"$natives" | sort -u | wc -l)
native_count=$(grep -c . <<<"$natives" || true)
export_count=$(grep -c . <<<"$exported" || true)
if [[ $class_count -ne $expected_classes ]]; then
  echo "$class_count classes declare natives, not $expected_classes"; status=1
fi
if [[ $native_count -ne $expected_natives ]]; then
  echo "$native_count natives are declared, not $expected_natives"; status=1
fi
if [[ $export_count -ne $((expected_natives + 1)) ]]; then
  echo "$export_count names are exported, not $((expected_natives + 1))"; status=1
fi
missing=$(comm -23 <(echo "$expected") <(echo "$exported"))
extra=$(comm -13 <(echo "$expected") <(echo "$exported"))
[[ -z $missing ]] || { echo "not exported:"; echo "$missing"; status=1; }
[[ -z $extra ]] || { echo "exported but not a declared native:"; echo "$extra"; status=1; }
[[ $status -ne 0 ]] || echo "$export_count exports: $native_count natives of $class_count classes and registerNatives"
exit $status
