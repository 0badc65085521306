#!/usr/bin/env bash
# Runs the README's install commands as a newcomer would: the package, then
# the install into a home directory, each code block of the section "Install,
# packages and manual pages" exactly as it stands. Run from the project's
# root after a build; removes the package afterwards.
set -euo pipefail
blocks=$(awk '/^## Install, packages and manual pages/ { inside = 1; next }
  inside && /^## / { exit }
  inside && /^```sh$/ { block++; fence = 1; next }
  fence && /^```$/ { fence = 0; next }
  fence { print block ":" $0 }' README.md)
block() { sed -n "s/^$1://p" <<<"$blocks"; }
[ -n "$(block 1)" ] && [ -n "$(block 2)" ] || { echo "README: no install commands found"; exit 1; }

echo "== README, as a package"
bash -euo pipefail -c "$(block 1)"
command -v lockbench-report >/dev/null
DEBIAN_FRONTEND=noninteractive $(command -v sudo) apt-get remove -y lockbench >/dev/null

echo "== README, into a home directory"
home=$(mktemp -d)
HOME=$home bash -euo pipefail -c "$(block 2)"
[ -x "$home/.local/bin/lockbench" ]
rm -rf "$home"
