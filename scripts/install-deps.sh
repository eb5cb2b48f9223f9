#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libgmock-dev dpkg-dev)
if [[ "${1:-}" == "--tests" ]]; then
  # The shipped exe is 32-bit: Wine runs it with its 32-bit loader, from wine32.
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 wine32:i386)
  # Sanitizer and fuzzer builds, memcheck.
  packages+=(clang libclang-rt-14-dev valgrind)
  # The package's lint and the man page as a user finds it.
  packages+=(lintian man-db)
  # Access lists and extended attributes that a seal must keep.
  packages+=(acl attr)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
# Packages of another architecture need it known to dpkg before apt-get update.
for p in "${missing[@]}"; do
  if [[ "$p" == *:* ]]; then
    arch=${p#*:}
    if [[ "$arch" != "$(dpkg --print-architecture)" ]] &&
      ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      $sudo dpkg --add-architecture "$arch"
    fi
  fi
done
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
