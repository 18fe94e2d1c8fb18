#!/usr/bin/env bash
# Checks of the built Pelloquin.exe itself, with the mingw toolchain's binary
# tools. Usage: release_binary_test.sh imports|pe-bits|version <Pelloquin.exe> [CMakeLists.txt]
#   imports  every DLL in the import table is a KnownDLL, and none that the
#            status-line mode must never load is there
#   pe-bits  ASLR with high entropy, relocatable, no-execute data, no link
#            time stamp, and the stack protector linked in
#   version  the version resource's file and product versions are the package
#            version (the one scripts/package.sh names the zip after)
set -euo pipefail
check="$1"
exe="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$exe" ] || fail "no such file: $exe"

# KnownDLLs: Windows loads these from System32 whatever the search order, so a
# copy planted beside the program is never used. Microsoft's "Dynamic-link
# library search order" (learn.microsoft.com/windows/win32/dlls/
# dynamic-link-library-search-order) defines them as the entries of
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs and points
# to that key for the list; these are its entries on Windows 10 and 11.
known_dlls=(advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf
  msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32)
# KnownDLLs all the same, but each would load with it a part of the system that
# a status-line process does not use.
never_imported=(user32 ws2_32 gdi32 shell32 ole32 combase)

case "$check" in
  imports)
    mapfile -t imported < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -nE 's/^\s*DLL Name: (.*)\.dll$/\1/Ip' |
      tr '[:upper:]' '[:lower:]')
    [ "${#imported[@]}" -gt 0 ] || fail "no import table read from $exe"
    echo "imports: ${imported[*]}"
    # CryptAcquireContext and its kin load cryptsp.dll and a provider DLL with
    # the ordinary search; imported, they run before main (mingw's libssp
    # seeds its canary that way).
    crypt="$(x86_64-w64-mingw32-objdump -p "$exe" | grep -oE '\bCrypt[A-Za-z]+' || true)"
    [ -z "$crypt" ] || fail "imports $crypt, which loads cryptsp.dll with the ordinary search"
    for dll in "${imported[@]}"; do
      [[ " ${known_dlls[*]} " == *" $dll "* ]] || fail "$dll.dll is imported but is not a KnownDLL"
      [[ " ${never_imported[*]} " != *" $dll "* ]] || fail "$dll.dll is imported; the status line would load it"
    done
    ;;
  pe-bits)
    headers="$(x86_64-w64-mingw32-objdump -p "$exe")"
    for bit in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
      grep -qE "^\s+$bit$" <<<"$headers" || fail "DllCharacteristics lacks $bit"
    done
    grep -qE "^Time/Date\s+Thu Jan  1 00:00:00 1970$" <<<"$headers" ||
      fail "the PE header carries a time stamp: $(grep '^Time/Date' <<<"$headers")"
    symbols="$(x86_64-w64-mingw32-nm "$exe")"
    for symbol in __stack_chk_fail __stack_chk_guard; do
      grep -qE " $symbol$" <<<"$symbols" || fail "$symbol is not linked: no stack protector"
    done
    ;;
  version)
    lists="${3:?give the CMakeLists.txt of the project}"
    version="$(sed -nE 's/^project\(Pelloquin VERSION ([0-9.]+).*/\1/p' "$lists")"
    [ -n "$version" ] || fail "no version in $lists"
    IFS=. read -r major minor patch <<<"$version"
    resources="$(x86_64-w64-mingw32-windres -i "$exe" -O rc)"
    for field in FILEVERSION PRODUCTVERSION; do
      grep -qE "^\s*$field $major, $minor, ${patch:-0}, 0$" <<<"$resources" ||
        fail "$field is not $version: $(grep -E "^\s*$field " <<<"$resources" || echo missing)"
    done
    for value in FileVersion ProductVersion; do
      grep -qF "VALUE \"$value\", \"$version\"" <<<"$resources" ||
        fail "$value is not \"$version\": $(grep -F "\"$value\"" <<<"$resources" || echo missing)"
    done
    ;;
  *) fail "unknown check: $check" ;;
esac
echo "ok: $check"
