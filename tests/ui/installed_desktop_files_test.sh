#!/bin/sh
# Installs the build given as $1 into a temporary prefix and checks what a
# file manager takes from it: the desktop entry and the metainfo pass their
# validators, the refreshed MIME database knows FRM files by their name in
# any case, with a Japanese and an English comment, and the desktop database
# opens FRM and AVI files with the program, which is installed, as are the
# command-line programs with their man pages, and the codec module ($2, its
# path under the prefix), which the installed converter opens from there.
set -eu
build=$1
module=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
share=$prefix/share

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$share/applications/torvex.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/org.torvex.Torvex.metainfo.xml" ||
  fail "appstreamcli validate"

# A glob without the "cs" flag matches names in any case.
grep -qx '[0-9]*:video/x-frm:\*\.frm' "$share/mime/globs2" ||
  fail "no case-insensitive *.frm glob in globs2"
grep -q '<comment>FRM raw video capture</comment>' "$share/mime/video/x-frm.xml" ||
  fail "no English comment"
grep -q '<comment xml:lang="ja">FRM 非圧縮ビデオキャプチャ</comment>' \
  "$share/mime/video/x-frm.xml" || fail "no Japanese comment"

for type in video/x-frm video/x-msvideo; do
  grep -qx "$type=torvex.desktop;" "$share/applications/mimeinfo.cache" ||
    fail "$type does not open with torvex.desktop"
done
grep -qx 'Exec=torvex %f' "$share/applications/torvex.desktop" || fail "Exec does not take a file"
[ -x "$prefix/bin/torvex" ] || fail "bin/torvex not installed"
for program in torvex-convert torvex-make-sample; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed"
  page=$share/man/man1/$program.1
  [ -f "$page" ] || fail "no man page of $program"
  if grep -q '@PROJECT_VERSION@' "$page"; then fail "the man page of $program has no version"; fi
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
for size in 16 32; do
  [ -f "$share/icons/hicolor/${size}x$size/apps/torvex.png" ] || fail "no $size px icon"
done
echo "installed desktop files: all checks passed"
