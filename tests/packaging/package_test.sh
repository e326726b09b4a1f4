#!/usr/bin/env bash
# Builds the Debian package from this build tree with cpack, checks its
# control fields and its files, unpacks it into a temporary root and runs
# both programs from there.
# The packaged marklean-cli must write what the build's own writes.
# Usage: package_test.sh CPACK BUILD-DIR VERSION APPSTREAM-ID SAMPLE RUN-PROGRAMS BUILD-CLI
# Skips (77) without dpkg-deb and dpkg-shlibdeps (package dpkg-dev).
set -uo pipefail
cpack=$1
build=$2
version=$3
appstream_id=$4
sample=$5
run_programs=$6
build_cli=$7

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (package dpkg-dev)" >&2
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expected=$work/expected.html
"$build_cli" -o "$expected" "$sample" || { echo "FAIL: the build's marklean-cli fails on $sample"; exit 1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package (are marklean, marklean-cli, manpages and debian-changelog built?)"
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/marklean_"$version"_*.deb)
if [ "${#debs[@]}" -ne 1 ]; then
  ls -l "$work/out"
  echo "FAIL: expected one marklean_${version}_ARCH.deb, found ${#debs[@]}"
  exit 1
fi
deb=${debs[0]}
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = marklean ] || fail "Package is not marklean"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib"
done

# Files: everything under /usr (none under /usr/local), and these in particular.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort >"$work/files"
grep -v -e '^/usr$' -e '^/usr/' "$work/files" | grep -v '^/$' | grep -q . &&
  fail "files outside /usr: $(grep -v -e '^/usr' -e '^/$' "$work/files" | tr '\n' ' ')"
grep -q '^/usr/local' "$work/files" && fail "files under /usr/local"
while read -r path; do
  [ -n "$path" ] || continue
  grep -qxF "$path" "$work/files" || fail "the package lacks $path"
done <<FILES
/usr/bin/marklean
/usr/bin/marklean-cli
/usr/share/applications/marklean.desktop
/usr/share/icons/hicolor/48x48/apps/marklean.png
/usr/share/icons/hicolor/256x256/apps/marklean.png
/usr/share/metainfo/$appstream_id.metainfo.xml
/usr/share/man/man1/marklean.1.gz
/usr/share/man/man1/marklean-cli.1.gz
/usr/share/bash-completion/completions/marklean-cli
/usr/share/doc/marklean/copyright
/usr/share/doc/marklean/changelog.gz
FILES

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"

# The installed programs must not look for anything in the build tree.
for bin in marklean marklean-cli; do
  if readelf -d "$root/usr/bin/$bin" 2>/dev/null | grep -qE 'RPATH|RUNPATH'; then
    fail "/usr/bin/$bin carries a library search path: $(readelf -d "$root/usr/bin/$bin" | grep -E 'RPATH|RUNPATH')"
  fi
done

"$run_programs" "$root/usr/bin/marklean" "$root/usr/bin/marklean-cli" "$version" "$sample" \
  "$expected" || fail "the programs of the package do not run as they should"

# Manual pages: each renders without a formatter warning and says what the
# program is.
if command -v man >/dev/null; then
  for page in marklean marklean-cli; do
    file=$root/usr/share/man/man1/$page.1.gz
    text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>"$work/man.err" | col -b)
    [ -s "$work/man.err" ] && fail "man $page warns: $(cat "$work/man.err")"
    grep -qE "^[[:space:]]*${page}[[:space:]]+-[[:space:]]" <<<"$text" || fail "man $page has no NAME line for $page"
    grep -q "$page $version" <<<"$text" || fail "man $page does not name version $version"
    grep -q "SEE ALSO" <<<"$text" || fail "man $page lacks its SEE ALSO section"
  done
fi

# The completion loads on its own in a plain bash.
bash -c "source '$root/usr/share/bash-completion/completions/marklean-cli' && complete -p marklean-cli" \
  >/dev/null || fail "the completion does not load"

# The desktop entry and the software centre's entry, as installed together.
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$root/usr/share/applications/marklean.desktop" 2>&1)
  [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net --strict "$root" >"$work/as.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$work/as.log")"
fi

[ "$failures" -eq 0 ] && echo "package: all checks pass"
exit $((failures > 0))
