#!/usr/bin/env bash
# man_lint.sh MANDIR PROGRAM...: every program built has its page, in plain ASCII, that groff
# (every warning on) and mandoc's checker (warnings and worse) find nothing wrong in, and whose
# SEE ALSO does not name the page itself. mandoc's style notes are left out: scdoc keeps each
# source line whole and adds its font escapes, so many lines run past 80 bytes, and it writes
# the title in the program's own lower case.
set -u
dir=$1
shift
status=0
echo "groff -ww -man -z and mandoc -T lint -W warning on $# pages in $dir:"
for p in "$@"; do
  page="$dir/$p.1"
  if [[ ! -f $page ]]; then
    echo "$page: missing (scdoc renders the pages; ./setup.sh installs it)" >&2
    status=1
    continue
  fi
  out=$( (groff -ww -man -z "$page"; mandoc -T lint -W warning "$page") 2>&1)
  if LC_ALL=C grep -q -P '[^\x00-\x7F]' "$page"; then
    out+=$'\n'"$page: characters outside ASCII"
  fi
  if awk '/^\.SH /{ in_see = ($0 == ".SH SEE ALSO") } in_see' "$page" \
      | grep -q -F "\\fB$p\\fR(1)"; then
    out+=$'\n'"$page: SEE ALSO names the page itself"
  fi
  if [[ -n $out ]]; then
    echo "$out" >&2
    status=1
  fi
done
((status)) || echo "(nothing)"
exit $status
