#!/usr/bin/env bash
# Shows that check-named-choices.sh finds what it is for: in a tree of its own, each planted line
# that reads a choice as a bare number must be reported by its line, and a tree that names its
# choices must pass.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -r "$tree"' EXIT
mkdir "$tree/src"

# One way each of reading a choice as a number.
planted=(
    'bool a(const P& p) { return p.OverwriteMode == 2; }'
    'bool b(const P& p) { return 1 != p.DestinationMode; }'
    'bool c(const F& f) { return f.Zoom() == 1; }'
    'bool d(const S& s) { return s.CheckOverwrites >= 3; }'
    'bool e() { return deviceType_ == 0; }'
    'int f(int x) { switch (x) { case 2: return 1; } return 0; }'
)
for i in "${!planted[@]}"; do
    printf '%s\n' "${planted[$i]}" >"$tree/src/planted$i.cpp"
done
printf '%s\n' 'bool n(const P& p) { return p.OverwriteMode == TOverwriteMode::Skip; }' \
    'bool m(int d) { return d == NoDeviceType; }' >"$tree/src/named.cpp"

status=0
found=$("$check" "$tree") && status=0 || status=$?
if [ "$status" -eq 0 ]; then
    echo "the check passed a tree with choices read as numbers"
    exit 1
fi
for i in "${!planted[@]}"; do
    if ! grep -q "^src/planted$i.cpp:1:" <<<"$found"; then
        echo "not found: ${planted[$i]}"
        exit 1
    fi
done
if grep -q '^src/named.cpp' <<<"$found"; then
    echo "named choices reported: $(grep '^src/named.cpp' <<<"$found")"
    exit 1
fi

# Without the planted lines the same tree passes.
rm "$tree"/src/planted*.cpp
"$check" "$tree" >/dev/null
echo "each planted bare number found; named choices pass"
