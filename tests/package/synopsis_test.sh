#!/usr/bin/env bash
# synopsis_test.sh MANDIR BINDIR PROGRAM...: each page's SYNOPSIS against what its program prints
# about its own command line, so that an option added to one side only is caught.
# - kesto: the commands that `kesto --help` lists, and for each the options of `kesto COMMAND
#   --help`; an option counts as shown when the SYNOPSIS gives any of its spellings (-j or
#   --jobs). --help itself is on the last line, once for every command.
# - The release programs take positional arguments, named differently in their usage text than
#   on the page (in, input; enable lz, 0 | 1): for each mode letter, the argument counts that the
#   usage text allows ([x] one, {[x]} an optional one, a bare word one) are compared with those
#   of the SYNOPSIS lines ([x] optional there).
set -u
mandir=$1
bindir=$2
shift 2
status=0
fail() {
  echo "$p: $*" >&2
  status=1
}

# The SYNOPSIS as plain text, one paragraph a line.
synopsis() {
  mandoc -T ascii -O width=1000 "$mandir/$1.1" | col -b | awk '
    /^[^ ]/ { on = ($0 == "SYNOPSIS"); next }
    on && NF { sub(/^ +/, ""); print }'
}
# The options named in text, one a line. The levels -2 to -9 go with -1, which the help lists
# for all of them.
named_options() {
  grep -oE -- '(^|[^[:alnum:]-])--?[[:alnum:]][[:alnum:]-]*' | sed -E 's/^[^-]+//' |
    grep -vxE -- '-[2-9]' | sort -u
}
# The options of a CLI11 help text, one a line, with their spellings joined by commas: in any
# group, each line that starts with them, followed by the value's type in capitals, the
# description's column or nothing (not a note that begins with an option's name).
help_options() {
  grep -E -- '^  -[^ ]+( [A-Z]|  |$)' | awk '{ print $1 }'
}
# compare WHAT HELP_OPTIONS SYNOPSIS_OPTIONS
compare() {
  local what=$1 listed=$2 shown=$3 spellings name found
  for spellings in $listed; do
    found=0
    for name in ${spellings//,/ }; do
      grep -qxF -- "$name" <<<"$shown" && found=1
    done
    ((found)) || fail "$what: $spellings is in --help but not in the SYNOPSIS"
  done
  for name in $shown; do
    grep -qE -- "(^|,)$name(,|$)" <<<"$listed" \
      || fail "$what: $name is in the SYNOPSIS but not in --help"
  done
}

links="unkesto kestocat"
check_front_end() {
  local syn help commands c lines
  syn=$(synopsis "$p")
  help=$("$bindir/$p" --help)
  commands=$(awk '/^Subcommands:$/ { on = 1; next } on && !NF { on = 0 } on { print $1 }' \
    <<<"$help")
  [[ -n $commands ]] || fail "kesto --help lists no command"
  # The lines without a command: kesto's own options, and the command letters ([-z|-d|...]).
  compare "$p" "$(help_options <<<"$help")" "$(grep -E "^$p \[?-" <<<"$syn" | named_options)"
  grep -qE "^$p -.* command --help" <<<"$syn" \
    || fail "the SYNOPSIS does not show that every command takes --help"
  for c in $commands; do
    lines=$(grep -E "^$p $c( |$)" <<<"$syn")
    if [[ -z $lines ]]; then
      fail "command $c has no SYNOPSIS line"
      continue
    fi
    compare "$p $c" "$("$bindir/$p" "$c" --help | help_options | grep -vxF -- '-h,--help')" \
      "$(named_options <<<"$lines")"
  done
  # The links to kesto (kesto(1) is their page too) take only options and archives.
  while read -r first c _; do
    [[ " $p $links " == *" $first "* ]] || fail "SYNOPSIS line of another program: $first $c"
    [[ $first != "$p" || $c == -* || $c == "[-"* ]] || grep -qxF -- "$c" <<<"$commands" \
      || fail "the SYNOPSIS has command $c, which kesto --help does not list"
  done <<<"$syn"
}

# "MODE COUNT" lines, one for each argument count a mode allows.
usage_counts() {
  awk '/To (de)?compress:/ {
    sub(/.*kesto /, ""); mode = $1; sub(/^[^ ]+/, "")
    optional = gsub(/\{[^}]*\}/, " "); fixed = gsub(/\[[^]]*\]/, " "); fixed += split($0, w, " ")
    for (n = fixed; n <= fixed + optional; n++) print mode, n
  }' | sort -u
}
synopsis_counts() {
  awk '{
    gsub(/\([^)]*\)/, ""); mode = $2; fixed = 0; optional = 0
    for (i = 3; i <= NF; i++) if ($i ~ /^\[/) optional++; else fixed++
    for (n = fixed; n <= fixed + optional; n++) print mode, n
  }' | sort -u
}

check_release() {
  local syn usage first
  syn=$(synopsis "$p")
  usage=$("$bindir/$p" 2>&1 | usage_counts)
  [[ -n $usage ]] || fail "no \"To compress:\" or \"To decompress:\" line in its usage text"
  while read -r first _; do
    [[ $first == "$p" ]] || fail "SYNOPSIS line of another program: $first"
  done <<<"$syn"
  while read -r side mode n; do
    if [[ $side == '<' ]]; then
      fail "the usage text allows $mode with $n arguments, the SYNOPSIS does not"
    else
      fail "the SYNOPSIS allows $mode with $n arguments, the usage text does not"
    fi
  done < <(diff <(echo "$usage") <(synopsis_counts <<<"$syn") | grep -E '^[<>] ')
}

for p in "$@"; do
  if [[ ! -f $mandir/$p.1 ]]; then
    fail "no page $mandir/$p.1 (scdoc renders the pages; ./setup.sh installs it)"
  elif [[ $p == kesto ]]; then
    check_front_end
  else
    check_release
  fi
done
exit $status
