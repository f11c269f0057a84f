#!/usr/bin/env bash
# The engine imports the codec library's scaler by ordinal only:
# 8281 (create), 8293 (scale), 8274 (free), and none of them by name.
#   check_scaler_imports.sh ENGINE_DLL
set -euo pipefail
engine=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
block=$("$objdump" -p "$engine" | awk '
  /DLL Name: libcodeckit.dll/ { inside = 1; next }
  inside && /DLL Name:/ { inside = 0 }
  inside && /^\s*$/ { if (seen) inside = 0; next }
  inside && /Hint\/Ord/ { seen = 1; next }
  inside { print }')
[ -n "$block" ] || { echo "FAILED: $engine imports nothing from libcodeckit.dll" >&2; exit 1; }
if printf '%s\n' "$block" | grep -q 'ck_scaler'; then
  echo "FAILED: $engine imports the scaler by name" >&2; exit 1
fi
for ordinal in 8281 8293 8274; do
  hex=$(printf '%09x' "$ordinal")
  printf '%s\n' "$block" | grep -q "$hex  <none>" ||
    { echo "FAILED: $engine does not import ordinal $ordinal of libcodeckit.dll" >&2; exit 1; }
done
echo "ok: $engine imports the scaler by ordinal"
