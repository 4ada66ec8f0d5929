#!/usr/bin/env bash
# Checks that every option "tav1-batch --help" lists is described in the
# manual page and completed by the bash completion, and that the completion
# offers the right values and file names.
# Usage: check_batch_options.sh TAV1_BATCH COMPLETION_FILE MAN_PAGE_SOURCE
# Exit status 77 (skipped) when bash-completion is not installed.
set -uo pipefail
batch=$(realpath "$1") completion=$(realpath "$2") manpage=$(realpath "$3")
bash_completion=${TAV1_BASH_COMPLETION:-/usr/share/bash-completion/bash_completion}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$("$batch" --help) || { echo "FAIL: $batch --help"; exit 1; }
# Every option word the help text names, long and short.
mapfile -t options < <({ grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help"
                         grep -oE -- '(^|[ (])-[a-zA-Z]([ ,)]|$)' <<<"$help" | tr -d ' ,()'; } | sort -u)
[[ ${#options[@]} -gt 0 ]] || fail "no option found in the help text"

# The manual page writes "-" as "\-".
man_text=$(sed 's/\\-/-/g' "$manpage")
for o in "${options[@]}"; do
  grep -qE -- "(^|[^a-z0-9-])${o}([^a-z0-9-]|\$)" <<<"$man_text" || fail "the manual page does not describe $o"
done

if [[ ! -r $bash_completion ]]; then
  echo "SKIPPED: the completion checks need bash-completion ($bash_completion)"
  [[ $failures -eq 0 ]] && exit 77
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tav1-completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.PNG b.jpeg c.Jpg d.bmp e.txt f.gif
mkdir sub
# A program that lists two options more than the real one: the completion
# must take them up without being edited.
cat >fake-batch <<EOF
#!/bin/sh
"$batch" --help
echo "  --grain[=AMOUNT]"
echo "                        add film grain"
echo "  --mode fast|exact     how to work"
EOF
chmod +x fake-batch

# Runs the completion as bash does for the command line "$1 $2" with the
# cursor at its end; prints the offered words sorted, one line.
complete_line() {
  bash -c '
    source "$1" && source "$2" || exit 1
    line="$3 $4" words=()
    for w in $line; do
      while [[ $w == *=* ]]; do words+=("${w%%=*}" "="); w=${w#*=}; done
      [[ $w ]] && words+=("$w")
    done
    [[ $line == *" " || $line == *= ]] && words+=("")
    COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    _tav1_batch
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' _ "$bash_completion" "$completion" "$1" "$2"
}

expect() {  # program, "typed text|expected words, sorted"
  local typed=${2%%|*} wanted=${2#*|} got
  got=$(complete_line "$1" "$typed")
  got=${got% }
  [[ $got == "$wanted" ]] || fail "\"${1##*/} $typed\": offered \"$got\", expected \"$wanted\""
}

offered=" $(complete_line "$batch" "-") "
for o in "${options[@]}"; do
  [[ $offered == *" $o "* ]] || fail "\"-<Tab>\" does not offer $o"
done

pictures="a.PNG b.jpeg c.Jpg d.bmp sub"
cases=(
  # typed text            | expected offer
  "|$pictures"
  "--overwrite |$pictures"
  "--quality 90 |$pictures"
  "-- |$pictures"
  "-- --|"
  "--format |bmp jpg png"
  "--format=|bmp jpg png"
  "--format=p|png"
  "--order |0 1"
  "--solo |0 1 2"
  "--quality |"
  "--jobs |"
  "--params |"
  "--out-dir |sub"
  "--out-dir=s|sub"
  "--settings |a.PNG b.jpeg c.Jpg d.bmp e.txt f.gif fake-batch sub"
  "-o |a.PNG b.jpeg c.Jpg d.bmp e.txt f.gif fake-batch sub"
  "--overwrite=|"
  "--out-d|--out-dir"
  "--auto|--auto-levels --auto-levels="
  "--auto-levels=|"
  "--auto-levels |$pictures"
)
for c in "${cases[@]}"; do
  expect "$batch" "$c"
done
expect "$scratch/fake-batch" "--gr|--grain --grain="
expect "$scratch/fake-batch" "--grain=|"
expect "$scratch/fake-batch" "--grain |$pictures"
expect "$scratch/fake-batch" "--mode |exact fast"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "every option of --help is described and completed"
