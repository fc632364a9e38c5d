#!/usr/bin/env bash
# Checks the include direction inside the main window (src/mainwindow):
#  - a page's files (its class, controls and drawing: *Page.h, *Page.cpp, *PageControls.cpp, and what
#    all pages share: LivePages, PageParts, PageHost) include neither the window (EAmain.h), the live
#    views' host (LiveViewsHost.h) nor the chart controls (ChartControls.h): a page reaches the window
#    only through the PageHost it is given;
#  - the live views (LiveViews.h/.cpp) include no page's header;
#  - no main-window header includes, directly or through others, itself.
# Usage: tools/layering/check_mainwindow.sh [source root, default: src beside this script's repository]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)/src}
dir=$root/mainwindow
bad=0

is_page_file() {
    case "${1##*/}" in
    *Page.h | *Page.cpp | *PageControls.cpp | LivePages.h | LivePages.cpp | PageParts.h | PageHost.h) return 0 ;;
    esac
    return 1
}

pages=()
while IFS= read -r file; do
    is_page_file "$file" && pages+=("$file")
done < <(find "$dir" -name '*.h' -o -name '*.cpp' | sort)
while IFS=: read -r file hit; do
    echo "${file#"$root"/}: includes ${hit#\#include } (a page reaches the window through its PageHost)"
    bad=1
done < <(grep -HoE '^#include "mainwindow/(EAmain|LiveViewsHost|ChartControls)\.h"' /dev/null "${pages[@]}")

# The live views draw what the pages hand them and know no page.
while IFS= read -r hit; do
    echo "mainwindow/$hit (the live views know no page)"
    bad=1
done < <(cd "$dir" && grep -HoE '^#include "mainwindow/[A-Za-z]+Page\.h"' LiveViews.h LiveViews.cpp 2>/dev/null)

# The headers' includes of other main-window headers, as "from to" pairs (paths below src/mainwindow).
declare -A edges
mapfile -t headers < <(find "$dir" -name '*.h' | sort)
for file in "${headers[@]}"; do
    edges[${file#"$dir"/}]=""
done
while IFS=: read -r file hit; do
    hit=${hit#\#include \"mainwindow/}
    edges[${file#"$dir"/}]+="${hit%\"} "
done < <(grep -HoE '^#include "mainwindow/[^"]+\.h"' /dev/null "${headers[@]}")

# Depth-first search; a header met again while still on the path closes a cycle.
declare -A state # 1: on the path, 2: done
path=()
visit() {
    local h=$1 next
    state[$h]=1
    path+=("$h")
    for next in ${edges[$h]:-}; do
        if [ "${state[$next]:-0}" = 1 ]; then
            local cycle="" p started=0
            for p in "${path[@]}"; do
                [ "$p" = "$next" ] && started=1
                [ $started = 1 ] && cycle+="$p -> "
            done
            echo "mainwindow headers include each other: ${cycle}$next"
            bad=1
        elif [ "${state[$next]:-0}" = 0 ] && [ -n "${edges[$next]+x}" ]; then
            visit "$next"
        fi
    done
    unset 'path[${#path[@]}-1]'
    state[$h]=2
}
for h in "${!edges[@]}"; do
    [ "${state[$h]:-0}" = 0 ] && visit "$h"
done
exit $bad
