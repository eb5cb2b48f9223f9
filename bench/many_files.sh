#!/usr/bin/env bash
# Many small files in one call, as a configuration-management run seals them:
# 2,000 INI files of 20 lines in one directory, sealed the first time, sealed
# again (each is then sealed already) and verified, beside unix2dos over the
# same files and sha256sum -c of a list of them (see docs/performance.md).
#
#   bench/many_files.sh [TOOL] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/native/iniseal}")
runs=${2:-5}
command -v unix2dos >/dev/null || { echo "many_files.sh: unix2dos (package dos2unix) is needed" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 - "$scratch/source" <<'PY'
import os, random, sys
random.seed(2)
os.makedirs(sys.argv[1])
for i in range(2000):
    lines = ["[section]"] + ["key%d = value%d" % (j, random.randint(0, 10**6)) for j in range(19)]
    with open(os.path.join(sys.argv[1], "f%04d.ini" % i), "w") as f:
        f.write("\n".join(lines) + "\n")
PY

# The wall seconds of a command run in a directory, after a sync.
seconds() {
  local dir=$1
  shift
  sync
  ( cd "$dir" && /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -n 1 )
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

for ((i = 0; i < runs; i++)); do
  rm -rf "$scratch/a" "$scratch/b"
  cp -r "$scratch/source" "$scratch/a"
  cp -r "$scratch/source" "$scratch/b"
  echo "seal $(seconds "$scratch/a" sh -c "exec '$tool' /Q *.ini")" \
       "unix2dos $(seconds "$scratch/b" sh -c 'exec unix2dos -q *.ini')" \
       "again $(seconds "$scratch/a" sh -c "exec '$tool' /Q *.ini")" \
       "verify $(seconds "$scratch/a" sh -c "exec '$tool' /Q /V *.ini")" \
       "sha256sum $(cd "$scratch/a" && sha256sum ./*.ini >"$scratch/sums" &&
                    seconds "$scratch/a" sha256sum -c --quiet "$scratch/sums")"
done >"$scratch/times"
for what in seal unix2dos again verify sha256sum; do
  printf '%-10s %s s\n' "$what" "$(grep -o "$what [0-9.]*" "$scratch/times" | cut -d' ' -f2 | median)"
done
