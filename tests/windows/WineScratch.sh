# Sourced by the Wine tests: a Wine prefix and a work directory of their own,
# both removed on exit (the prefix's wineserver ended first), and fail.
export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=$(mktemp -d)
work=$(mktemp -d)
trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
