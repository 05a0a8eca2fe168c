#!/usr/bin/env bash
# Runs a test program up to three times while it dies of a signal; a test
# that fails (exit 1) or passes ends at once.
#
# For the plug-in window check only: JUCE 7.0.5's own host-side window
# (XEmbedComponent, in the test host, not the plug-in) answers an embedded
# window's ConfigureNotify with MessageManager::callAsync on a raw `this`, and
# on a loaded machine that call now and then runs after the host window is
# gone. The plug-in's own fault, when present, crashes every attempt.
set -uo pipefail
for attempt in 1 2 3; do
    "$@"
    status=$?
    if [ "$status" -le 128 ]; then
        exit "$status"
    fi
    echo "retry-on-crash: attempt $attempt died of signal $((status - 128))" >&2
done
exit "$status"
