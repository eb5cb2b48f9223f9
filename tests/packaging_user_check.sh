#!/usr/bin/env bash
# The .deb as a user meets it: unpacked into a tree they cannot write to, the
# installed tool is run by an unprivileged user from a directory of their own,
# on bare names, and writes nothing outside that directory; then the Python
# module's and the library's packages, unpacked together, verify its seal.
#   packaging_user_check.sh DEB_DIR VERSION EXAMPLES_DIR [PYTHON]
# PYTHON 0 leaves the Python module out (a sanitizer's build, whose library
# loads only into a program that brings the sanitizer's runtime).
# Exit code 77: skipped.
set -euo pipefail

skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

command -v dpkg-deb >/dev/null || skip "dpkg-deb not found"

deb_dir=$1 version=$2 examples=$3 with_python=${4:-1}
debs=("$deb_dir"/iniseal_"$version"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single package in $deb_dir: ${debs[*]}"

if [[ $(id -u) -eq 0 ]]; then
  user=iniseal-test
  if ! id -u "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$user" ||
      skip "no user $user, and useradd failed"
    created_user=$user  # removed again on the way out
  fi
  as_user=(runuser -u "$user" --)
else
  # Already unprivileged: the unpacked tree is made read-only instead.
  user=$(id -un)
  as_user=()
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/iniseal-user.XXXXXX")
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"; [[ -z ${created_user:-} ]] || userdel "$created_user"' EXIT
chmod 755 "$scratch"
root=$scratch/root home=$scratch/home
dpkg-deb -x "${debs[0]}" "$root"
[[ $(id -u) -eq 0 ]] || chmod -R a-w "$root"

mkdir "$home"
cp "$examples/hostcfg.ini" "$examples/hostcfgu.ini" "$home/"
printf '0x0\r\n[app]\r\nname=demo\r\n; a comment\r\n' >"$home/app.ini"
chown -R "$user:" "$home"
chmod 700 "$home"

# Everything in the scratch tree but the user's own files, with its times.
snapshot() {
  (cd "$scratch" && find . -path ./home -prune -o -printf '%M %u %s %T@ %p\n' | LC_ALL=C sort &&
    find root -type f -exec sha256sum {} + | LC_ALL=C sort)
}
before=$(snapshot)

# Runs the installed tool, found on PATH, as the user in their directory; it must succeed.
out=""
run() {
  local code=0
  out=$(cd "$home" && "${as_user[@]}" env -i HOME="$home" LANG=C.UTF-8 \
    PATH="$root/usr/bin:/usr/bin:/bin" "$@" 2>&1) || code=$?
  [[ $code -eq 0 ]] || fail "$* exited $code: $out"
}
first_line() {
  head -n 1 "$home/$1" | tr -d '\r'
}
# Verify mode's verdict on a file, whatever path it is named by.
says_match() {
  grep -Eq "^Seal matches: (.*/)?${1//./\\.}\$" <<<"$out"
}

run iniseal app.ini
seal=$(first_line app.ini)
[[ $seal =~ ^0x[0-9a-f]+$ ]] || fail "app.ini is not sealed: its first line is $seal"
sealed=$(sha256sum <"$home/app.ini")

run iniseal /S app.ini
[[ $out == *"Checksum is: $seal"* ]] || fail "check mode says: $out"
run iniseal /V app.ini
says_match app.ini || fail "verify mode says: $out"
[[ $(sha256sum <"$home/app.ini") == "$sealed" ]] || fail "check or verify mode changed app.ini"

run iniseal
for name in hostcfg.ini hostcfgu.ini; do
  [[ $(first_line "$name") =~ ^0x[0-9a-f]+$ ]] || fail "$name is not sealed"
done
run iniseal /V
{ says_match hostcfg.ini && says_match hostcfgu.ini; } || fail "verify mode on the pair says: $out"

# No temporary file is left behind, and nothing was written anywhere else.
left=$(find "$home" -mindepth 1 -printf '%P\n' | LC_ALL=C sort | paste -sd ' ')
[[ $left == "app.ini hostcfg.ini hostcfgu.ini" ]] || fail "the user's directory holds: $left"
[[ $(snapshot) == "$before" ]] || fail "files outside the user's directory changed:
$(diff <(echo "$before") <(snapshot) || true)"

# man finds the installed page.
if command -v man >/dev/null; then
  run env MANPATH="$root/usr/share/man" man -w iniseal
  [[ $out == "$root/usr/share/man/man1/iniseal.1.gz" ]] || fail "man -w iniseal says: $out"
else
  [[ -f $root/usr/share/man/man1/iniseal.1.gz ]] || fail "no man page installed"
fi
echo "the installed tool sealed, checked and verified as $user in $home"

# The Python module from its package, beside the library's, finds the library
# by its own place and verifies what the tool sealed.
if [[ $with_python == 1 ]] && command -v /usr/bin/python3 >/dev/null; then
  for package in libiniseal1 python3-iniseal; do
    debs=("$deb_dir"/"$package"_"$version"_*.deb)
    [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single $package package in $deb_dir"
    dpkg-deb -x "${debs[0]}" "$scratch/python-root"
  done
  run env PYTHONPATH="$scratch/python-root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import iniseal, sys; r = iniseal.verify("app.ini"); print(r); sys.exit(0 if r else 1)'
  [[ $out == *"status=OK, checksum=$seal,"* ]] || fail "the Python module says: $out"
  echo "the packaged Python module verified app.ini"
fi
