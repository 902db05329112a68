#!/bin/sh
# Installs the build given as $1 (of version $3) into a temporary prefix and
# checks what a file manager takes from it: the desktop entry and the
# metainfo pass their validators, the metainfo's release is the version, the
# refreshed MIME database knows FRM files by their name in any case, with a
# Japanese and an English comment, the desktop database opens FRM files with
# the viewer (the dialog's entry lists no type) and AVI files stay with the
# desktop's player, the viewer's thumbnailer entry is installed, and the icons,
# programs, man pages and completions are installed, as is the codec module
# ($2, its path under the prefix), which the installed converter opens from
# there.
set -eu
build=$1
module=$2
version=$3
prefix=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$prefix" "$elsewhere"' EXIT
share=$prefix/share

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$share/applications/torvex.desktop" || fail "desktop-file-validate"
metainfo=$share/metainfo/org.torvex.Torvex.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" ||
  fail "no release $version in the metainfo"
if grep -q 'video/x-msvideo' "$metainfo"; then fail "the metainfo claims AVI files"; fi

# A glob without the "cs" flag matches names in any case.
grep -qx '[0-9]*:video/x-frm:\*\.frm' "$share/mime/globs2" ||
  fail "no case-insensitive *.frm glob in globs2"
grep -q '<comment>FRM raw video capture</comment>' "$share/mime/video/x-frm.xml" ||
  fail "no English comment"
grep -q '<comment xml:lang="ja">FRM 非圧縮ビデオキャプチャ</comment>' \
  "$share/mime/video/x-frm.xml" || fail "no Japanese comment"

# FRM files open with the viewer; the dialog's entry lists no type.
desktop-file-validate "$share/applications/torvex-view.desktop" ||
  fail "desktop-file-validate torvex-view.desktop"
grep -qx "video/x-frm=torvex-view.desktop;" "$share/applications/mimeinfo.cache" ||
  fail "video/x-frm does not open with torvex-view.desktop"
if grep -q "=torvex.desktop;" "$share/applications/mimeinfo.cache"; then
  fail "the dialog's entry lists a type"
fi
grep -qx 'Exec=torvex %f' "$share/applications/torvex-view.desktop" ||
  fail "the viewer's entry has no action converting the file"
grep -qx 'Exec=torvex-thumbnailer -s %s %i %o' "$share/thumbnailers/torvex.thumbnailer" ||
  fail "no thumbnailer entry"
for program in torvex-view torvex-thumbnailer; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed"
done
grep -qx 'Exec=torvex %f' "$share/applications/torvex.desktop" || fail "Exec does not take a file"
for key in 'GenericName=' 'GenericName\[ja\]=' 'Comment=' 'Comment\[ja\]=' 'Keywords=' \
  'Keywords\[ja\]='; do
  grep -q "^$key." "$share/applications/torvex.desktop" || fail "no $key in the desktop entry"
done
[ -f "$prefix/$module" ] || fail "$module not installed"
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=32x24:rate=25 -frames:v 2 -c:v mjpeg \
  "$prefix/mjpeg.avi"
"$prefix/bin/torvex-convert" -q "$prefix/mjpeg.avi" "$prefix/mjpeg.frm" ||
  fail "the installed converter does not convert an MJPEG AVI file"
# Without the installed module, the converter says it is missing: the one it
# opened was the prefix's, not the build's.
rm "$prefix/$module"
if "$prefix/bin/torvex-convert" -q "$prefix/mjpeg.avi" "$prefix/again.frm" 2>"$prefix/err.txt"; then
  fail "converted an MJPEG AVI file without the installed module"
fi
grep -qF "no codec module ($prefix/$module)" "$prefix/err.txt" ||
  fail "no failure naming $prefix/$module: $(cat "$prefix/err.txt")"

# The prefix as the user's own data folder (~/.local/share), which comes
# first, beside a player installed for the whole system: the player stays
# the default for AVI files.
command -v xdg-mime >/dev/null || fail "no xdg-mime (scripts/setup installs xdg-utils)"
mkdir -p "$elsewhere/share/applications" "$elsewhere/config" "$elsewhere/home"
cat >"$elsewhere/share/applications/player.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Player
Exec=player %U
MimeType=video/x-msvideo;video/mp4;
ENTRY
update-desktop-database -q "$elsewhere/share/applications"
default_for() {
  env HOME="$elsewhere/home" XDG_CURRENT_DESKTOP=X-Generic XDG_DATA_HOME="$share" \
    XDG_DATA_DIRS="$elsewhere/share" XDG_CONFIG_HOME="$elsewhere/config" \
    XDG_CONFIG_DIRS="$elsewhere/config" xdg-mime query default "$1"
}
[ "$(default_for video/x-msvideo)" = player.desktop ] ||
  fail "AVI files open with $(default_for video/x-msvideo), not the player"
[ "$(default_for video/x-frm)" = torvex-view.desktop ] ||
  fail "FRM files open with $(default_for video/x-frm), not torvex-view.desktop"

# The width and height in a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'
}
for size in 16 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x$size/apps/torvex.png
  [ -f "$icon" ] || fail "no $size px icon"
  [ "$(png_size "$icon")" = "${size}x$size" ] || fail "the $size px icon is $(png_size "$icon")"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/torvex.svg" || fail "no scalable icon"

for program in torvex torvex-convert torvex-make-sample; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed"
  [ -f "$share/bash-completion/completions/$program" ] || fail "no completion of $program"
done
for page in man1/torvex.1 ja/man1/torvex.1 man1/torvex-convert.1 ja/man1/torvex-convert.1 \
  man1/torvex-make-sample.1 ja/man1/torvex-make-sample.1; do
  [ -f "$share/man/$page" ] || fail "no man page $page"
  if grep -q '@PROJECT_VERSION@' "$share/man/$page"; then fail "$page has no version"; fi
done
# The installed catalogue speaks Japanese under a Japanese locale.
[ -f "$share/locale/ja/LC_MESSAGES/torvex.mo" ] || fail "no Japanese message catalogue"
LC_ALL=ja_JP.UTF-8 "$prefix/bin/torvex-convert" "$prefix/missing.frm" "$prefix/x.avi" 2>"$prefix/err.txt" || true
grep -qF "FRMファイルオープンエラー発生です" "$prefix/err.txt" ||
  fail "the installed converter is not Japanese under ja_JP.UTF-8: $(cat "$prefix/err.txt")"
echo "installed desktop files: all checks passed"
