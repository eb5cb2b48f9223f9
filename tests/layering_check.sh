#!/usr/bin/env bash
# Fails when a layer reaches above itself. A layer may use only layers of a
# lower rank; layers of one rank stand beside each other and use neither.
#   includes: a file in a layer's folder that includes "OTHER/..." of a layer
#             it may not use;
#   links:    a layer's library that needs a symbol which only a layer it may
#             not use defines (the tool links them all, so the link alone would
#             not tell);
#   circles:  includes that lead back to where they started, between layers or
#             between files.
#
# Usage: layering_check.sh NM SOURCE_DIR NAME:RANK:LIBRARY...
# LIBRARY is empty for a layer without a library; a layer whose folder does not
# exist yet is skipped.
set -euo pipefail

nm=$1
src=$2
shift 2

declare -A rank library
names=()
for entry in "$@"; do
  IFS=: read -r name r path <<<"$entry"
  names+=("$name")
  rank[$name]=$r
  library[$name]=$path
done

failures=0
fail() {
  echo "layering: $*" >&2
  failures=$((failures + 1))
}

# Whether layer $1 may use layer $2.
may_use() {
  [[ $1 == "$2" ]] || ((${rank[$2]} < ${rank[$1]}))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/file-edges"
: >"$scratch/layer-edges"

# Includes.
present=()
files=0
for name in "${names[@]}"; do
  if [[ ! -d $src/$name ]]; then
    echo "layering: $name has no folder yet, skipped"
    continue
  fi
  present+=("$name")
  files=$((files + $(find "$src/$name" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.inc' \) | wc -l)))
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ $rest =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    included=${BASH_REMATCH[1]}
    from=${file#"$src"/}
    # Written from the top of the tree, or beside the including file.
    if [[ -f $src/$included ]]; then
      to=$included
    elif [[ -f $(dirname "$file")/$included ]]; then
      to=$(dirname "$from")/$included
    else
      continue
    fi
    echo "$from $to" >>"$scratch/file-edges"
    other=${to%%/*}
    [[ -n ${rank[$other]:-} && $other != "$name" ]] || continue
    echo "$name $other" >>"$scratch/layer-edges"
    if ! may_use "$name" "$other"; then
      fail "$from:$line includes $included: $name (rank ${rank[$name]}) may not include $other (rank ${rank[$other]})"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
    --include='*.h' --include='*.cc' --include='*.inc' "$src/$name" || true)
done
if ((files == 0)); then
  fail "no source files found under $src in any of: ${names[*]}"
fi

# Links. Strong definitions count for the upper layers: a weak one (an inline
# function, a template) is made again by every layer that uses it.
symbols() {  # NAME: writes NAME.undefined, NAME.defined (any), NAME.strong
  local name=$1 path=${library[$1]}
  "$nm" -P -g "$path" >"$scratch/$name.nm"
  awk 'NF >= 2 && $2 == "U" {print $1}' "$scratch/$name.nm" | sort -u >"$scratch/$name.undefined"
  awk 'NF >= 2 && length($2) == 1 && $2 != "U" && $2 != "w" && $2 != "v" {print $1}' \
    "$scratch/$name.nm" | sort -u >"$scratch/$name.defined"
  awk 'NF >= 2 && $2 ~ /^[TDBRGSCiu]$/ {print $1}' "$scratch/$name.nm" | sort -u \
    >"$scratch/$name.strong"
}

linked=()
for name in "${present[@]}"; do
  path=${library[$name]}
  [[ -n $path ]] || continue
  if [[ ! -f $path ]]; then
    fail "$name: library $path is missing (build first)"
    continue
  fi
  symbols "$name"
  linked+=("$name")
done

demangle() {
  if command -v c++filt >/dev/null; then c++filt; else cat; fi
}

for name in "${linked[@]}"; do
  # What the layer needs and neither it nor a layer it may use defines.
  cp "$scratch/$name.undefined" "$scratch/needs"
  for other in "${linked[@]}"; do
    if may_use "$name" "$other"; then
      comm -23 "$scratch/needs" "$scratch/$other.defined" >"$scratch/needs.next"
      mv "$scratch/needs.next" "$scratch/needs"
    fi
  done
  for other in "${linked[@]}"; do
    may_use "$name" "$other" && continue
    comm -12 "$scratch/needs" "$scratch/$other.strong" >"$scratch/upward"
    if [[ -s $scratch/upward ]]; then
      echo "$name $other" >>"$scratch/layer-edges"
      fail "$(basename "${library[$name]}") ($name) needs what only $other defines:" \
        "$(head -n 10 "$scratch/upward" | demangle | paste -sd ';' | sed 's/;/; /g')"
    fi
  done
done

# Circles. tsort names the members of a circle when it meets one.
circle() {  # EDGES WHAT
  sort -u "$1" >"$scratch/edges"
  if ! tsort "$scratch/edges" >/dev/null 2>"$scratch/tsort"; then
    fail "$2: $(grep -v 'input contains a loop' "$scratch/tsort" | sed 's/^tsort: //' |
      paste -sd ' ')"
  fi
}
circle "$scratch/layer-edges" "a circle of includes or links between layers"
circle "$scratch/file-edges" "an include circle between files"

if ((failures > 0)); then
  echo "layering: $failures violation(s); a layer may use only layers of a lower rank:" >&2
  for name in "${names[@]}"; do echo "  ${rank[$name]} $name" >&2; done
  exit 1
fi
echo "layering: ${#present[@]} layers, $files files, ${#linked[@]} libraries: no layer reaches above itself"
