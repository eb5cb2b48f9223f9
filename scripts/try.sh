#!/usr/bin/env bash
# Builds the tool and seals a copy of the shipped example pair, run from the
# directory that holds both (on Linux the pair is looked for in the current one).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target iniseal

demo=build/example
rm -rf "$demo" && mkdir -p "$demo"
cp build/native/iniseal examples/hostcfg.ini examples/hostcfgu.ini "$demo/"
echo "--- before: $demo/hostcfgu.ini"
cat "$demo/hostcfgu.ini"
cd "$demo"
echo "--- running $demo/iniseal (no arguments: seals the pair in the current directory)"
./iniseal
echo "--- after: $demo/hostcfgu.ini"
cat hostcfgu.ini
echo "--- check mode: $demo/iniseal /S hostcfgu.ini"
./iniseal /S hostcfgu.ini
echo "--- verify mode: $demo/iniseal /V (exit code 0: both seals match)"
./iniseal /V
