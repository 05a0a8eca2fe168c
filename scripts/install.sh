#!/usr/bin/env bash
# Installs the built plug-ins where hosts look for them, the Standalone with a
# desktop entry, and the renderer with its manual page; --uninstall removes
# exactly what the last install put there (a manifest lists it).
#
#   bash scripts/install.sh [--system] [--uninstall] [--build DIR]
#
# Per user (default):  ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share/applications,
#                      ~/.local/share/man/man1
# --system (as root):  /usr/local/lib/vst3, /usr/local/lib/lv2, /usr/local/bin,
#                      /usr/local/share/applications, /usr/local/share/man/man1
# The build folder is build/ (or $SORVANE_BUILD_DIR, or --build DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
system=0
uninstall=0

while [ $# -gt 0 ]; do
    case "$1" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        --build) build="${2:?--build needs a folder}"; shift ;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option '$1' (--system, --uninstall, --build DIR)" >&2; exit 2 ;;
    esac
    shift
done

if [ "$system" -eq 1 ]; then
    vst3_dir=/usr/local/lib/vst3
    lv2_dir=/usr/local/lib/lv2
    bin_dir=/usr/local/bin
    apps_dir=/usr/local/share/applications
    man_dir=/usr/local/share/man/man1
    manifest=/usr/local/share/sorvane/install-manifest
else
    data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
    vst3_dir="$HOME/.vst3"
    lv2_dir="$HOME/.lv2"
    bin_dir="$HOME/.local/bin"
    apps_dir="$data_home/applications"
    # Where man-db looks for a user's pages (beside ~/.local/bin on the PATH).
    man_dir="$HOME/.local/share/man/man1"
    manifest="$data_home/sorvane/install-manifest"
fi

# Removes what a manifest lists (one absolute path a line), then the manifest.
remove_listed() {
    [ -f "$manifest" ] || return 0
    while IFS= read -r path; do
        case "$path" in
            "$vst3_dir"/*|"$lv2_dir"/*|"$bin_dir"/*|"$apps_dir"/*|"$man_dir"/*) rm -rf -- "$path" ;;
            "") ;;
            *) echo "install.sh: not removing '$path': outside the install folders" >&2 ;;
        esac
    done < "$manifest"
    rm -f -- "$manifest"
    rmdir -- "$(dirname "$manifest")" 2> /dev/null || true
}

if [ "$uninstall" -eq 1 ]; then
    if [ ! -f "$manifest" ]; then
        echo "install.sh: nothing to uninstall (no $manifest)"
        exit 0
    fi
    remove_listed
    echo "Sorvane De-Esser uninstalled"
    exit 0
fi

artefacts="$build/wrapper/Sorvane_artefacts/Release"
vst3_src="$artefacts/VST3/Sorvane De-Esser.vst3"
lv2_src="$artefacts/LV2/Sorvane De-Esser.lv2"
app_src="$artefacts/Standalone/Sorvane De-Esser"
render_src="$build/tools/render/sorvane-render"
man_src="$build/man/man1/sorvane-render.1"
for item in "$vst3_src" "$lv2_src" "$app_src" "$render_src" "$man_src"; do
    if [ ! -e "$item" ]; then
        echo "install.sh: '$item' is missing: build first (bash scripts/build.sh)" >&2
        exit 1
    fi
done

# An older install goes first, so nothing of it lingers beside the new one.
remove_listed

mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir" "$apps_dir" "$man_dir" "$(dirname "$manifest")"
vst3_dst="$vst3_dir/Sorvane De-Esser.vst3"
lv2_dst="$lv2_dir/Sorvane De-Esser.lv2"
app_dst="$bin_dir/sorvane-de-esser"
desktop_dst="$apps_dir/audio.talvor.sorvane.desktop"
render_dst="$bin_dir/sorvane-render"
man_dst="$man_dir/sorvane-render.1"

# Each bundle is copied beside its place and moved in, replacing a copy left
# by anything else (a manual copy, an interrupted install).
copy_bundle() {  # copy_bundle SOURCE DEST
    local tmp="$2.installing.$$"
    rm -rf -- "$tmp"
    cp -R -- "$1" "$tmp"
    rm -rf -- "$2"
    mv -- "$tmp" "$2"
}
copy_bundle "$vst3_src" "$vst3_dst"
copy_bundle "$lv2_src" "$lv2_dst"
install -m 755 "$app_src" "$app_dst"
install -m 755 "$render_src" "$render_dst"
install -m 644 "$man_src" "$man_dst"
cat > "$desktop_dst" << EOF
[Desktop Entry]
Type=Application
Name=Sorvane De-Esser
Comment=Surgical, level-tracked de-esser
Exec="$app_dst"
Terminal=false
Categories=AudioVideo;Audio;
EOF

printf '%s\n' "$vst3_dst" "$lv2_dst" "$app_dst" "$desktop_dst" "$render_dst" "$man_dst" > "$manifest"
echo "Sorvane De-Esser installed:"
sed 's/^/  /' "$manifest"
