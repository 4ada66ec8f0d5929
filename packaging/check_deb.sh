#!/usr/bin/env bash
# Builds the Debian package from a build folder whose targets are built, runs
# lintian on it (errors fail), unpacks it into a scratch root and checks what
# landed there: the file list and modes, stripped programs that find their
# libraries, tav1-batch --version, the desktop entry, the AppStream metadata,
# the manual pages and the changelog.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR PACKAGE_VERSION [CPACK]
# Exit status 77 (skipped) when a tool it needs is not installed.
set -uo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3 cpack=${4:-cpack}
upstream=${version%-*}

missing=()
for tool in "$cpack" dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian appstreamcli \
            desktop-file-validate groff man readelf ldd; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "SKIPPED: not installed: ${missing[*]} (scripts/deps.sh installs them)"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tav1-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# ----- build and lint -----
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$scratch"/out/quillmoor_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one quillmoor_*.deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}
[[ ${deb##*/} == "quillmoor_${version}_$(dpkg --print-architecture).deb" ]] || fail "package file name ${deb##*/}"

lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.log"
[[ $lintian_status -eq 0 ]] || fail "lintian reports errors"

# ----- control fields -----
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillmoor ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), expected $version"
[[ $(field Section) == graphics ]] || fail "Section: $(field Section)"
depends=", $(field Depends),"
# Computed from the programs' shared libraries, and the two declared by hand.
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libpng16-16 zlib1g \
           qt6-translations-l10n fonts-noto-cjk; do
  [[ $depends =~ [,\|]\ "$dep"[\ ,] ]] || fail "Depends lacks $dep: $(field Depends)"
done

# ----- contents -----
# Every file of the package, with its mode and owner; directories 0755.
expected=(
  "-rwxr-xr-x ./usr/bin/tav1"
  "-rwxr-xr-x ./usr/bin/tav1-batch"
  "-rw-r--r-- ./usr/share/applications/quillmoor.desktop"
  "-rw-r--r-- ./usr/share/bash-completion/completions/tav1-batch"
  "-rw-r--r-- ./usr/share/doc/quillmoor/changelog.Debian.gz"
  "-rw-r--r-- ./usr/share/doc/quillmoor/copyright"
  "-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/quillmoor.png"
  "-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/quillmoor.png"
  "-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/quillmoor.png"
  "-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/quillmoor.png"
  "-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/quillmoor.png"
  "-rw-r--r-- ./usr/share/lintian/overrides/quillmoor"
  "-rw-r--r-- ./usr/share/man/man1/tav1-batch.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/tav1.1.gz"
  "-rw-r--r-- ./usr/share/metainfo/io.github.quillmoor.QuillMoor.metainfo.xml"
)
listing=$(dpkg-deb -c "$deb")
got=$(awk '$1 !~ /^d/ {print $1, $6}' <<<"$listing" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[[ $got == "$want" ]] || fail "package contents differ (- expected, + packaged):
$(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
awk '$2 != "root/root" {print "FAIL: owner " $2 " of " $6}' <<<"$listing" | grep . && failures=$((failures + 1))
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: mode " $1 " of " $6}' <<<"$listing" | grep . && failures=$((failures + 1))

root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

for program in tav1 tav1-batch; do
  readelf -S "$root/usr/bin/$program" | grep -qE '\.symtab|\.debug_' && fail "$program is not stripped"
  ldd "$root/usr/bin/$program" | grep 'not found' && fail "$program misses a shared library"
done
batch_version=$("$root/usr/bin/tav1-batch" --version)
[[ $batch_version == "tav1-batch (Quill Moor) $upstream" ]] ||
  fail "tav1-batch --version says \"$batch_version\", the package is $version"

# ----- desktop entry and AppStream metadata -----
desktop=$root/usr/share/applications/quillmoor.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
grep -E 'error|warning' <<<"$out" && fail "desktop-file-validate complains"
grep -qx 'Exec=tav1 %f' "$desktop" || fail "the desktop entry does not start tav1"

metainfo=$root/usr/share/metainfo/io.github.quillmoor.QuillMoor.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$scratch/as.log" 2>&1 || { cat "$scratch/as.log"; fail "appstreamcli validate"; }
appstreamcli validate-tree --no-net "$root" >"$scratch/astree.log" 2>&1 || { cat "$scratch/astree.log"; fail "appstreamcli validate-tree"; }
grep -q "<launchable type=\"desktop-id\">quillmoor.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -qE "<release version=\"$upstream\"" "$metainfo" || fail "metainfo has no release $upstream"
for b in $(grep -oP '(?<=<binary>)[^<]+' "$metainfo"); do
  [[ -x $root/usr/bin/$b ]] || fail "metainfo provides binary $b, the package has none"
done
# Screenshots are the pictures in docs/, under the homepage.
shots=$(grep -oP '(?<=<image>)[^<]+' "$metainfo")
[[ $shots ]] || fail "metainfo has no screenshot"
for url in $shots; do
  [[ $url =~ ^https://[^/]+/(docs/.+\.png)$ && -f $source/${BASH_REMATCH[1]} ]] ||
    fail "screenshot $url names no picture of docs/"
done

# ----- manual pages and changelog -----
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=${page##*/}
  zcat "$page" >"$scratch/$name.man"
  warnings=$(groff -k -ww -z -man -Tutf8 "$scratch/$name.man" 2>&1)
  [[ -z $warnings ]] || fail "groff warns on $name: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man warns on $name: $warnings"
  grep -q "^\.TH .*\"Quill Moor $upstream\"" "$scratch/$name.man" || fail "$name does not name version $upstream"
done

zcat "$root/usr/share/doc/quillmoor/changelog.Debian.gz" >"$scratch/changelog"
changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[[ $changelog_version == "$version" ]] ||
  fail "the latest changelog entry (packaging/debian/changelog) is $changelog_version, the package $version"
bash -n "$root/usr/share/bash-completion/completions/tav1-batch" || fail "the completion is not valid bash"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "${deb##*/}: lintian clean of errors; contents, metadata and manual pages check out"
