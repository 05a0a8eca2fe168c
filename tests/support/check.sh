# Sourced by the shell checks. check "what" command...: runs the command with
# its output in $work/last.log, prints "ok   what" or "FAIL what" with that
# output indented, and counts a failure in $failures.
check() {
    local what="$1"; shift
    if "$@" > "$work/last.log" 2>&1; then
        echo "ok   $what"
    else
        echo "FAIL $what"; sed 's/^/     /' "$work/last.log"; failures=$((failures + 1))
    fi
}
