#!/usr/bin/env bash
# The documents' links and the README's first steps: every relative link in
# README.md and docs/*.md names a file that exists (and an anchor of
# README.md one of its headings), and the README's first two shell blocks
# are still the prerequisites and the two commands CI runs. Run from the
# project's root.
set -euo pipefail
status=0

# GitHub's anchor for a heading: lower case, spaces to hyphens, punctuation dropped.
anchors=$(sed -n 's/^#\{1,6\} //p' README.md | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g')

for file in README.md docs/*.md; do
  dir=$(dirname "$file")
  # Inline links and images: ](target), target without a scheme.
  while IFS= read -r target; do
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    path=${target%%#*}
    anchor=${target#*#}
    [ "$anchor" = "$target" ] && anchor=""
    if [ -n "$path" ] && [ ! -e "$dir/$path" ]; then
      echo "$file: link to $target: no such file"
      status=1
    fi
    if [ -z "$path" ] && [ "$file" = README.md ] && ! grep -qx -- "$anchor" <<<"$anchors"; then
      echo "$file: link to #$anchor: no such heading"
      status=1
    fi
  done < <(grep -o '](\([^)]*\))' "$file" | sed 's/^](//; s/)$//')
done

blocks=$(awk '/^```sh$/ { block++; fence = 1; next } fence && /^```$/ { fence = 0; next }
  fence && block <= 2 { print block ":" $0 }' README.md)
if ! grep -q '^1:.*apt-get install -y cmake make g++ ' <<<"$blocks"; then
  echo "README.md: the first shell block is no longer the prerequisites"
  status=1
fi
if [ "$(sed -n 's/^2://p' <<<"$blocks")" != 'cmake -B build && cmake --build build -j"$(nproc)" && ./build/lockbench
cmake --workflow --preset default' ]; then
  echo "README.md: the second shell block is no longer the build-and-run and the test command"
  status=1
fi
exit $status
