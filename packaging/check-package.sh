#!/usr/bin/env bash
# Builds the Debian package from a finished build into a temporary folder and
# checks what it holds. Does not install it.
#   check-package.sh BUILD_DIR SOURCE_DIR VERSION CORPUS_DIR
set -euo pipefail
build=$(cd "$1" && pwd -P)
source_dir=$(cd "$2" && pwd -P)
version=$3
corpus=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }

arch=$(dpkg --print-architecture)
deb="$work/out/vazizidiru_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

# Contents: exactly these files, so nothing from the build tree slips in
# (tests, benchmarks, fuzzers, static libraries, headers).
expected=(
  ./usr/bin/vazizidiru
  ./usr/bin/vazizidiru-cli
  ./usr/share/applications/vazizidiru.desktop
  ./usr/share/mime/packages/vazizidiru-mime.xml
  ./usr/share/icons/hicolor/scalable/apps/vazizidiru.svg
  ./usr/share/icons/hicolor/scalable/mimetypes/application-x-ansi-nist-itl.svg
  ./usr/share/man/man1/vazizidiru.1.gz
  ./usr/share/man/man1/vazizidiru-cli.1.gz
)
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
while read -r f; do fail "missing $f"; done < <(comm -13 "$work/files" "$work/expected")
while read -r f; do fail "unexpected $f"; done < <(comm -23 "$work/files" "$work/expected")
if grep -qE "$build|$source_dir|/include/|\.(a|h|o)$" "$work/contents"; then
  fail "build tree in the package: $(grep -E "$build|$source_dir|/include/|\.(a|h|o)$" "$work/contents" | head -3)"
fi

# Control data: one version everywhere, dependencies from dpkg-shlibdeps.
dpkg-deb --info "$deb" >"$work/info"
[ "$(dpkg-deb -f "$deb" Package)" = vazizidiru ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libopenjp2-7; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done
grep -q '^ Depends: ' "$work/info" || fail "dpkg-deb --info names no Depends"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"

# The packaged programs tell the same version, the viewer without a display.
cli_version=$("$root/usr/bin/vazizidiru-cli" --version) || fail "vazizidiru-cli --version exit status"
[ "$cli_version" = "vazizidiru-cli $version" ] || fail "vazizidiru-cli --version: '$cli_version'"
app_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/vazizidiru" --version 2>/dev/null) ||
  fail "vazizidiru --version exit status"
[ "$app_version" = "vazizidiru $version" ] || fail "vazizidiru --version: '$app_version'"
for bin in vazizidiru vazizidiru-cli; do
  if grep -qaF -e "$build" -e "$source_dir" "$root/usr/bin/$bin"; then fail "$bin holds a build path"; fi
  if file "$root/usr/bin/$bin" | grep -q "not stripped"; then fail "$bin is not stripped"; fi
done

# Man pages: gzipped troff with the version, well-formed where groff is at hand.
for page in vazizidiru vazizidiru-cli; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  gzip -t "$gz" || { fail "$page.1.gz is no gzip file"; continue; }
  zcat "$gz" | grep -q "^\.TH .*\"vazizidiru $version\"" || fail "$page.1 lacks its title line with the version"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$gz" | groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
done

# Desktop entry: valid, and it offers both MIME types.
desktop="$root/usr/share/applications/vazizidiru.desktop"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry: $out"
fi
grep -qx 'MimeType=application/x-ansi-nist-itl;application/x-ansi-nist-itl+xml;' "$desktop" ||
  fail "desktop entry MimeType: $(grep MimeType "$desktop")"

# MIME type: the database accepts it, with every glob and the XML root of the
# sample XML transaction (its root element and that element's namespace).
mime="$root/usr/share/mime"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
  for g in an2 an2k nist eft nst; do
    grep -q "^[0-9]*:application/x-ansi-nist-itl:\*\.$g$" "$mime/globs2" || fail "no glob *.$g"
  done
  root_tag=$(grep -o -m1 '<[A-Za-z_][^ >?!]*' "$corpus/All-Supported-Records-test-comp.xml" | grep -v '^<?' | head -1)
  root_tag=${root_tag#<}
  prefix=${root_tag%%:*}
  local_name=${root_tag#*:}
  ns=$(grep -o -m1 "xmlns:$prefix=\"[^\"]*\"" "$corpus/All-Supported-Records-test-comp.xml" | sed 's/.*="\(.*\)"/\1/')
  grep -qx "$ns $local_name application/x-ansi-nist-itl+xml" "$mime/XMLnamespaces" ||
    fail "no XML root rule for '$ns $local_name': $(cat "$mime/XMLnamespaces" 2>/dev/null)"
  grep -q "application/x-ansi-nist-itl+xml application/xml" "$mime/subclasses" || fail "XML type is no application/xml"
  for type in application/x-ansi-nist-itl application/x-ansi-nist-itl+xml; do
    grep -qxF "$type:application-x-ansi-nist-itl" "$mime/icons" || fail "no icon for $type"
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "$(basename "$deb"): $(wc -l <"$work/files") files, Depends: $depends"
