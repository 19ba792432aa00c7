#!/usr/bin/env bash
# The built Dorvex.exe as it is shipped: a GUI program that imports system DLLs only (the C and C++
# runtimes linked in; the WebView2 loader loaded at run time, never imported), with its manifest and
# version resource.   program_imports_test.sh <objdump> <Dorvex.exe>
set -euo pipefail
objdump=$1 program=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
system='^(advapi32|bcrypt|crypt32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|user32|ws2_32|shcore|uxtheme|comctl32|comdlg32|shlwapi|version|wer|winhttp)\.dll$'
headers=$("$objdump" -p "$program")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI program"
imports=$(sed -nE 's/^\s*DLL Name: (.*)$/\1/p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
[[ -n $imports ]] || fail "no imports found"
while read -r dll; do
  [[ $dll =~ $system ]] || fail "imports $dll, which is not a system DLL"
done <<<"$imports"
text=$(strings -a "$program"; strings -a -el "$program")
grep -q '<dpiAwareness[^>]*>PerMonitorV2<' <<<"$text" || fail "no per-monitor v2 DPI awareness in the manifest"
grep -q 'Microsoft.Windows.Common-Controls' <<<"$text" || fail "no common controls 6 in the manifest"
grep -q '<activeCodePage[^>]*>UTF-8<' <<<"$text" || fail "no UTF-8 code page in the manifest"
grep -qx 'ProductVersion' <<<"$text" || fail "no version resource"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
