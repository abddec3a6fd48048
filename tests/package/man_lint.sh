#!/usr/bin/env bash
# man_lint.sh MANDIR PROGRAM...: every program built has its page, in plain ASCII, and groff
# (every warning on) and mandoc's checker find nothing wrong in any of them. mandoc's style
# warnings are left out: scdoc writes a paragraph macro after every heading, which mandoc calls
# redundant.
set -u
dir=$1
shift
status=0
for p in "$@"; do
  page="$dir/$p.1"
  if [[ ! -f $page ]]; then
    echo "$page: missing (scdoc renders the pages; ./setup.sh installs it)" >&2
    status=1
    continue
  fi
  out=$( (groff -ww -man -z "$page"; mandoc -T lint -W error "$page") 2>&1)
  if LC_ALL=C grep -q -P '[^\x00-\x7F]' "$page"; then
    out+="$page: characters outside ASCII"
  fi
  if [[ -n $out ]]; then
    echo "$out" >&2
    status=1
  fi
done
exit $status
