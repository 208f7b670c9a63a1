#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the tree stands on
# its own: every file in its place, no path back into the build folder, the
# programs start from there, the menu entries and the metainfo validate as
# installed, and the versions of the metainfo and the changelog are the
# project's.
# usage: check_install_tree.sh BUILD_DIR VERSION WITH_UI(ON|OFF)
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
with_ui=$3

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=(
  bin/pidlab-sim
  lib/udev/rules.d/60-pidlab-boards.rules
  etc/security/limits.d/pidlab.conf
  share/man/man1/pidlab-sim.1.gz
  share/doc/pidlab/guide.md
  share/doc/pidlab/guide.html
  share/doc/pidlab/copyright
  share/doc/pidlab/changelog.gz
)
programs=(pidlab-sim)
if [ "$with_ui" = ON ]; then
  programs+=(pidlab-k8055 pidlab-vm167)
  expected+=(
    bin/pidlab-k8055 bin/pidlab-vm167
    share/man/man1/pidlab.1.gz share/man/man1/pidlab-k8055.1.gz share/man/man1/pidlab-vm167.1.gz
    share/applications/pidlab-k8055.desktop share/applications/pidlab-vm167.desktop
    share/metainfo/org.pidlab.pidlab.metainfo.xml
    share/icons/hicolor/scalable/apps/pidlab.svg
  )
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/pidlab.png")
  done
fi
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "$f is not installed (or is a broken link)"
done

# The limits file grants the group pidlab (which the package's postinst
# makes) real-time priority, in the form pam_limits reads.
limits=$prefix/etc/security/limits.d/pidlab.conf
if [ -f "$limits" ]; then
  grep -qE '^@pidlab[[:space:]]+-[[:space:]]+rtprio[[:space:]]+[0-9]+$' "$limits" ||
    fail "pidlab.conf grants the group pidlab no real-time priority"
fi

# Every picture the guide shows is installed beside it.
for image in $(grep -oE '\]\(images/[^)]+\)' "$prefix/share/doc/pidlab/guide.md" | sed -E 's/^\]\(//; s/\)$//'); do
  [ -f "$prefix/share/doc/pidlab/$image" ] || fail "the guide shows $image, which is not installed"
done

# The web page F1 opens shows the same pictures, found beside it.
html=$prefix/share/doc/pidlab/guide.html
if [ -f "$html" ]; then
  grep -q '<img src="images/' "$html" || fail "guide.html shows no picture"
  for image in $(grep -oE '<img src="[^"]+"' "$html" | sed -E 's/^<img src="//; s/"$//'); do
    [ -f "$prefix/share/doc/pidlab/$image" ] || fail "guide.html shows $image, which is not installed"
  done
fi

# Every program says the project's version, without a display.
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || continue
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$p" --version) || fail "$p --version failed"
  [ "$said" = "pidlab $version" ] || fail "$p --version prints '$said', not 'pidlab $version'"
done

for p in "${programs[@]}"; do
  bin=$prefix/bin/$p
  [ -x "$bin" ] || continue
  if readelf -d "$bin" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$p keeps a library path into the build folder: $(readelf -d "$bin" | grep -E 'R(UN)?PATH')"
  fi
  libs=$(ldd "$bin")
  if grep -q 'not found' <<<"$libs"; then fail "$p misses libraries: $(grep 'not found' <<<"$libs")"; fi
  if grep -qF "$build" <<<"$libs"; then fail "$p loads a library from the build folder: $(grep -F "$build" <<<"$libs")"; fi
done

"$prefix/bin/pidlab-sim" --help >/dev/null || fail "the installed pidlab-sim --help exits with $?"
"$prefix/bin/pidlab-sim" --ticks 3 >/dev/null || fail "the installed pidlab-sim does not run"

if [ "$with_ui" = ON ]; then
  desktop-file-validate "$prefix"/share/applications/pidlab-*.desktop || fail "desktop-file-validate"
  for d in "$prefix"/share/applications/pidlab-*.desktop; do
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d")
    [ -x "$prefix/bin/$exec_name" ] || fail "$(basename "$d") starts $exec_name, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$d")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$(basename "$d") shows icon $icon, which is not installed"
  done
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
  release=$(grep -oE '<release version="[^"]+"' "$prefix/share/metainfo/org.pidlab.pidlab.metainfo.xml" |
            head -1 | sed -E 's/.*"(.*)"/\1/')
  [ "$release" = "$version" ] || fail "the metainfo's newest release is $release, the project's version $version"
fi
changelog=$(gzip -dc "$prefix/share/doc/pidlab/changelog.gz" | head -1 | sed -E 's/^pidlab \(([^)]*)\).*/\1/')
[ "$changelog" = "$version" ] || fail "the changelog's newest entry is $changelog, the project's version $version"

if [ $failures -gt 0 ]; then
  echo "$failures problem(s) in the installed tree" >&2
  exit 1
fi
echo "installed tree under $prefix is complete"
