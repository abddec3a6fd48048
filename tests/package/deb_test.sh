#!/usr/bin/env bash
# deb_test.sh BUILDDIR PROGRAM...: cpack builds the Debian package from the build folder; it is
# unpacked into a scratch root, where each program listed compresses and restores a file and
# its man page is found.
set -euo pipefail
build=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$build"
cpack -G DEB -B "$scratch/pkg" > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/pkg/*.deb)
dpkg-deb --info "$deb" | grep -q 'Package: kesto'
deps=$(dpkg-deb --field "$deb" Depends)
[[ $deps == *libc6* ]] || { echo "$deb: Depends lacks libc6: '$deps'" >&2; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
bin="$scratch/root/usr/bin"
mkdir -p "$scratch/work/restored"
cd "$scratch/work"
printf 'The package test file, twice.\nThe package test file, twice.\n' > sample.txt
for p in "$@"; do
  [[ -f $scratch/root/usr/share/man/man1/$p.1 || -f $scratch/root/usr/share/man/man1/$p.1.gz ]] \
    || { echo "$p: no man page in the package" >&2; exit 1; }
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
        ls "$scratch"/root/usr/share/man/man1/$link.1* > /dev/null
      done ;;
    *)
      [[ -x $bin/$p ]] || { echo "$p: not in the package" >&2; exit 1; } ;;
  esac
done
echo "package ok: $(basename "$deb")"
