#!/usr/bin/env bash
# include_order.sh SOURCEDIR: core/ includes no generation folder, and a generation folder
# includes only core/ and the folders of earlier releases, so that a shared piece lives in
# core/ and an older release never depends on a newer one. Prints every include that breaks it.
set -u
src=$1
# The generation folders, oldest first.
order=(gen02_04 gen05b_06 gen06b_07b gen08_08b gen08c_09 gen09b gen10)
# Declared exceptions, "from to": 0.8 and 0.8b are built as settings of the 0.8c components.
allowed=("gen08_08b gen08c_09")
status=0
rank() {
  local i
  for i in "${!order[@]}"; do
    [[ ${order[$i]} == "$1" ]] && echo "$i" && return
  done
  echo -1
}
check() {  # check FOLDER RANK: every quoted include of FOLDER's files against RANK
  local from=$1 limit=$2 file line target r
  for file in "$src/$from"/*.h "$src/$from"/*.cpp; do
    [[ -f $file ]] || continue
    while IFS= read -r line; do
      target=${line#*\"}
      [[ $target == */* ]] || continue  # beside the including file
      target=${target%%/*}
      [[ $target == core || $target == "$from" ]] && continue
      r=$(rank "$target")
      if [[ " ${allowed[*]/%/,} " == *" $from $target,"* ]]; then continue; fi
      if (( r < 0 || r >= limit )); then
        if [[ $from == core ]]; then
          echo "${file#"$src"/}: $line (core/ includes no generation folder)"
        else
          echo "${file#"$src"/}: $line ($from/ may include only core/ and earlier releases)"
        fi
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
  done
}
check core 0
for g in "${order[@]}"; do
  [[ -d $src/$g ]] || { echo "$g/: listed but missing"; status=1; continue; }
  check "$g" "$(rank "$g")"
done
# A new generation folder must be placed in the order.
for d in "$src"/gen*/; do
  d=$(basename "$d")
  (( $(rank "$d") >= 0 )) || { echo "$d/: not in the generation order of $0"; status=1; }
done
(( status == 0 )) && echo "core/ and ${#order[@]} generation folders include only core/ and earlier releases"
exit $status
