#!/usr/bin/env bash
# Checks the include direction inside the engine and of the two base libraries:
#  - under src/engine, a file in a subject folder includes only headers of its own folder, of a lower
#    subject folder, or of the engine's root (the seams: EngineHost, Clock, window hooks);
#  - src/dsp and src/io include no engine header, and src/dsp includes no io header.
# The subject order, lowest first, is the one the README's layout section gives.
# Usage: tools/layering/check_includes.sh [source root, default: src beside this script's repository]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)/src}
order=(streaming devices stimuli capture analysis session)
declare -A rank # a subject folder's place in the order; anything else ranks -1
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
bad=0
while IFS=: read -r file line; do
    rel=${file#"$root"/engine/}
    case "$rel" in */*) own=${rel%%/*} ;; *) own="" ;; esac
    own_rank=-1
    [ -n "$own" ] && own_rank=${rank[$own]:--1}
    inc=${line#*\"engine/}
    inc=${inc%%\"*}
    case "$inc" in */*) sub=${inc%%/*} ;; *) continue ;; esac
    sub_rank=${rank[$sub]:--1}
    if [ -z "$own" ] || [ "$sub_rank" -gt "$own_rank" ]; then
        echo "${file#"$root"/}: includes engine/$inc (${sub} is above ${own:-the engine root})"
        bad=1
    fi
done < <(find "$root/engine" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
    xargs -0 grep -HE '^#include "engine/')
while IFS= read -r hit; do
    echo "$hit: a base library includes a higher one"
    bad=1
done < <(grep -rnE '^#include "engine/' "$root/dsp" "$root/io"; grep -rnE '^#include "io/' "$root/dsp")
exit $bad
