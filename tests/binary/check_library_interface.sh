#!/usr/bin/env bash
# Checks what a built library shows the outside world.
#   elf-exports LIB NAME...        the dynamic symbols LIB defines are exactly NAME...
#   pe-exports LIB NAME...         the PE export names of LIB are exactly NAME...
#   pe-ordinal-exports LIB N...    LIB exports the ordinals N... and no names
#   pe-ordinal-imports LIB DLL     every import of LIB from DLL is by ordinal
#   pe-no-runtime-dlls LIB         LIB needs no C++/GCC/winpthread runtime DLL
#   pe-imports-within LIB DLL...   every DLL that LIB imports from is one of DLL... (any case)
set -euo pipefail
mode=$1 lib=$2
shift 2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

fail() { echo "FAILED: $*" >&2; exit 1; }
same_set() {  # actual (newline list) expected...
  local actual expected
  actual=$(printf '%s\n' "$1" | sed '/^$/d' | sort)
  shift
  expected=$(printf '%s\n' "$@" | sort)
  [ "$actual" = "$expected" ] || fail "$lib: expected [$(echo $expected)] but found [$(echo $actual)]"
}

case $mode in
  elf-exports)
    same_set "$(nm -D --defined-only "$lib" | awk '{print $3}')" "$@" ;;
  pe-exports)
    same_set "$("$objdump" -p "$lib" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p')" "$@" ;;
  pe-ordinal-exports)
    dump=$("$objdump" -p "$lib")
    same_set "$(printf '%s\n' "$dump" | sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p')" "$@"
    same_set "$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p')" ;;
  pe-ordinal-imports)
    dll=$1
    block=$("$objdump" -p "$lib" | awk -v dll="DLL Name: $dll" '
      index($0, dll) { inside = 1; next }
      inside && /DLL Name:/ { inside = 0 }
      inside && /^\s*$/ { if (seen) inside = 0; next }
      inside && /Hint\/Ord/ { seen = 1; next }
      inside { print }')
    [ -n "$block" ] || fail "$lib imports nothing from $dll"
    if printf '%s\n' "$block" | grep -qv '<none>'; then
      fail "$lib imports from $dll by name: $(printf '%s\n' "$block" | grep -v '<none>')"
    fi ;;
  pe-no-runtime-dlls)
    if "$objdump" -p "$lib" | grep -iE 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)'; then
      fail "$lib needs a runtime DLL beside it"
    fi ;;
  pe-imports-within)
    allowed=" $(printf '%s ' "$@" | tr '[:upper:]' '[:lower:]')"
    imports=$("$objdump" -p "$lib" | sed -n 's/^\s*DLL Name: \(.*\)$/\1/p')
    [ -n "$imports" ] || fail "$lib imports nothing"
    for dll in $imports; do
      case $allowed in
        *" $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') "*) ;;
        *) fail "$lib imports from $dll, which is neither a system DLL nor one of ours" ;;
      esac
    done ;;
  *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode $lib"
