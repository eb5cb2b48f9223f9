#!/usr/bin/env bash
# Builds the tool and makes the packages in build/native/packages: a .tar.gz and
# a .deb of the native build, and a .zip of the Windows exes in build/windows-x86
# and build/windows-x64 with docs/README-windows.txt (see README.md, "The Windows build");
# without any Windows exe the zip is skipped.
# The build time in the tool and in the packages is SOURCE_DATE_EPOCH, by default
# the time of the last commit, so that packing one commit again gives the same
# bytes (dpkg-dev's dpkg-shlibdeps works out the package's dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && commit_time=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$commit_time
fi

scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native
cpack --preset native
cmake --build --preset native --target package_windows
ls -l build/native/packages/*.tar.gz build/native/packages/*.deb build/native/packages/*.zip 2>/dev/null || true
