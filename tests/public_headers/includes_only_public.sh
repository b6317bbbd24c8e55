#!/bin/sh
# includes_only_public.sh <source-root> <folder>
# Fails, listing the lines, when a file under <folder> includes a header of a
# deliverable other than the folder's own that is not one of that
# deliverable's public headers. Deliverables reach each other only through
# those; code two of them need lives below both, in common/.
set -u
root=$1
folder=$2

public_headers() {
    case $1 in
    halvex) echo "kvp2p.h kvp2p_commands.h" ;;
    zandor) echo "zandor.h zandor_api.h zandor_audio.h zandor_config.h zandor_ctp.h zandor_files.h" \
                 "zandor_firmware.h zandor_listener.h zandor_session.h zandor_video.h zandor_voice.h" ;;
    veltro) echo "veltro.h" ;;
    ombrel) echo "ombrel.h" ;;
    pravik) echo "pravik.h" ;;
    glimra) echo "glimra.h" ;;
    corvane) echo "" ;;
    esac
}

deliverables="halvex zandor veltro ombrel pravik glimra corvane"
[ -d "$root/$folder" ] || { echo "no folder $root/$folder"; exit 1; }

bad=0
for other in $deliverables; do
    [ "$other" = "$folder" ] && continue
    allowed=$(public_headers "$other")
    # Every include of <other>/..., quoted or angled: file:line:text.
    grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$other/" "$root/$folder" |
        while IFS= read -r line; do
            header=$(printf '%s\n' "$line" | sed -E "s@.*include[[:space:]]*[\"<]$other/([^\">]*)[\">].*@\1@")
            ok=0
            for name in $allowed; do
                [ "$header" = "$name" ] && ok=1
            done
            [ $ok = 1 ] || printf '%s\n' "${line#"$root"/}"
        done
done > "${TMPDIR:-/tmp}/includes_only_public.$$"
if [ -s "${TMPDIR:-/tmp}/includes_only_public.$$" ]; then
    echo "$folder includes headers of other deliverables that are not public:"
    cat "${TMPDIR:-/tmp}/includes_only_public.$$"
    bad=1
fi
rm -f "${TMPDIR:-/tmp}/includes_only_public.$$"
exit $bad
