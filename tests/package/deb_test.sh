#!/usr/bin/env bash
# deb_test.sh BUILDDIR PROGRAM...: cpack builds the Debian package from the build folder, and
# lintian (errors, warnings, info and pedantic tags) finds nothing in it, bar the two hardening
# notes named below. The package is unpacked into a scratch root, where each program listed
# compresses and restores a file and its gzip'd man page is found, next to the documents in
# /usr/share/doc/kesto, whose changelog is at the package's version.
set -euo pipefail
build=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}
command -v lintian > /dev/null || fail "lintian is not installed (./setup.sh installs it)"
cd "$build"
cpack -G DEB -B "$scratch/pkg" > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/pkg/*.deb)
# Fields read whole: grep -q would stop reading at its match, and under pipefail the writer's
# SIGPIPE failed the script now and then, with no message.
[[ $(dpkg-deb --field "$deb" Package) == kesto ]] || fail "$deb: not the package kesto"
deps=$(dpkg-deb --field "$deb" Depends)
[[ $deps == *libc6* ]] || fail "$deb: Depends lacks libc6: '$deps'"

# Left to whoever builds for a distribution: hardening-no-fortify-functions and
# hardening-no-bindnow. The compiler and linker flags that answer them (_FORTIFY_SOURCE, -z now)
# come with dpkg-buildflags, which CMake takes from CXXFLAGS and LDFLAGS; the project's own
# flags stay those the benchmark measures. --allow-root: CI runs as root, on its own package.
echo "lintian $(lintian --version | awk '{ print $2 }') on $(basename "$deb"):"
tags=$(lintian --allow-root --pedantic --display-info \
  --suppress-tags hardening-no-fortify-functions,hardening-no-bindnow "$deb" 2>&1) || true
echo "${tags:-(nothing)}"
[[ -z $tags ]] || fail "lintian found the tags above"

dpkg-deb -x "$deb" "$scratch/root"
doc="$scratch/root/usr/share/doc/kesto"
for f in copyright changelog.gz README.md.gz; do
  [[ -f $doc/$f ]] || fail "no /usr/share/doc/kesto/$f in the package"
done
version=$(dpkg-deb --field "$deb" Version)
gzip -dc "$doc/changelog.gz" > "$scratch/changelog"
logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[[ $logged == "$version" ]] \
  || fail "the changelog's last entry is for $logged, the package is $version: add an entry"
bin="$scratch/root/usr/bin"
mkdir -p "$scratch/work/restored"
cd "$scratch/work"
printf 'The package test file, twice.\nThe package test file, twice.\n' > sample.txt
for p in "$@"; do
  man="$scratch/root/usr/share/man/man1/$p.1"
  [[ ! -e $man ]] || fail "$p: its man page is not gzip'd"
  gzip -t "$man.gz" 2> /dev/null || fail "$p: no gzip'd man page in the package"
  case $p in
    kesto10)
      "$bin/kesto10" c 55 sample.txt sample.k > /dev/null
      (cd restored && "$bin/kesto10" d ../sample.k > /dev/null)
      cmp sample.txt restored/sample.txt ;;
    kesto)
      "$bin/kesto" --version > /dev/null
      "$bin/kesto" --help > /dev/null
      # The links that choose the command by their name, and their pages.
      for link in unkesto kestocat; do
        [[ -L $bin/$link && $(readlink "$bin/$link") == kesto ]] \
          || { echo "$link: not a link to kesto in the package" >&2; exit 1; }
        page="$scratch/root/usr/share/man/man1/$link.1.gz"
        [[ -L $page && $(readlink "$page") == kesto.1.gz ]] \
          || fail "$link: its man page is not a link to kesto.1.gz"
      done ;;
    *)
      [[ -x $bin/$p ]] || fail "$p: not in the package" ;;
  esac
done
echo "package ok: $(basename "$deb")"
