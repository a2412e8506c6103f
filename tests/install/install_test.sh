#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the example scanner
# against the installed files twice: with pkg-config and with find_package;
# builds the stand-in device plug-ins against the installed plug-in interface.
#   install_test.sh <build dir> <source dir> <C compiler> [<C++ compiler>]
set -euo pipefail
# Checks read the whole output ("grep >/dev/null", not "grep -q"): a grep that
# stops at the first match makes the writer die of SIGPIPE, which pipefail
# reports as a failed check.
BUILD=$1 SRC=$2 CC=$3 CXX=${4:-c++}
WORK=$(mktemp -d /tmp/qxlv-install-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "install failed"; }
LIBDIR=$(dirname "$(find "$PREFIX" -name 'libQxLvDetect.so' | head -1)")
[ -n "$LIBDIR" ] || fail "no libQxLvDetect.so link installed"
for f in QxLvDetect.h QxLv/QxLvCore.h QxLv/QxLvTypes.h QxLv/plugin/QxLvPluginInterface.h QxLv/plugin/QxLvUnknown.h \
  QxLv/plugin/QxLvPluginMemory.h QxLv/plugin/QxLvPluginObjects.h; do
  [ -f "$PREFIX/include/$f" ] || fail "header $f not installed"
done
# A versioned library behind the link, named by its SONAME.
[ "$(readlink "$LIBDIR/libQxLvDetect.so")" = libQxLvDetect.so.1 ] || fail "libQxLvDetect.so does not point at .so.1"
REAL=$(readlink -f "$LIBDIR/libQxLvDetect.so.1")
readelf -d "$REAL" | grep 'SONAME.*\[libQxLvDetect.so.1\]' >/dev/null || fail "SONAME is not libQxLvDetect.so.1"
# Stripped, with the debug information apart and linked by name.
if readelf -S "$REAL" | grep '\.debug_info' >/dev/null; then
  [ -n "${QX_EXPECT_UNSTRIPPED:-}" ] || fail "installed library still carries debug information"
else
  DBG="$LIBDIR/.debug/$(basename "$REAL").debug"
  [ -f "$DBG" ] || fail "no separate debug file $DBG"
  readelf -S "$DBG" | grep '\.debug_info' >/dev/null || fail "$DBG holds no debug information"
  readelf --string-dump=.gnu_debuglink "$REAL" | grep "$(basename "$DBG")" >/dev/null || fail "no debug link in $REAL"
fi

# 1: pkg-config.
export PKG_CONFIG_PATH=$LIBDIR/pkgconfig
FLAGS=$(pkg-config --cflags --libs QxLvDetect) || fail "pkg-config does not know QxLvDetect"
"$CC" -std=c99 -Wall -Werror -o "$WORK/scanner-pc" "$SRC/examples/scanner.c" $FLAGS -lm -lpthread
readelf -d "$WORK/scanner-pc" | grep 'NEEDED.*\[libQxLvDetect.so.1\]' >/dev/null || fail "pkg-config build does not need libQxLvDetect.so.1"

# 2: find_package.
mkdir -p "$WORK/cm"
cat >"$WORK/cm/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(uses_qxlv C)
find_package(QxLvDetect 3 REQUIRED)
add_executable(scanner "$SRC/examples/scanner.c")
target_link_libraries(scanner PRIVATE QxLvDetect::QxLvDetect m pthread)
CM
cmake -S "$WORK/cm" -B "$WORK/cm/build" -DCMAKE_C_COMPILER="$CC" -DCMAKE_PREFIX_PATH="$PREFIX" >"$WORK/cm.log" 2>&1 \
  || { cat "$WORK/cm.log"; fail "find_package(QxLvDetect) failed"; }
cmake --build "$WORK/cm/build" >>"$WORK/cm.log" 2>&1 || { cat "$WORK/cm.log"; fail "find_package build failed"; }
readelf -d "$WORK/cm/build/scanner" | grep 'NEEDED.*\[libQxLvDetect.so.1\]' >/dev/null || fail "find_package build does not need libQxLvDetect.so.1"
# The program resolves the installed library.
ldd "$WORK/cm/build/scanner" | grep "$LIBDIR/libQxLvDetect.so.1" >/dev/null || fail "scanner does not resolve the installed library"

# 3: device plug-ins need the installed plug-in interface alone.
for stub in QxNubraDevice/QxNubraDeviceStub.cpp QxLumoDevice/QxLumoDeviceStub.cpp \
  QxTavixDevice/QxTavixDeviceStub.cpp; do
  "$CXX" -std=c++20 -Wall -Wextra -Werror -fPIC -shared -I"$PREFIX/include" -o "$WORK/plugin.so" \
    "$SRC/tools/stubs/$stub" >"$WORK/plugin.log" 2>&1 ||
    { cat "$WORK/plugin.log"; fail "plug-in $stub does not build against the installed interface"; }
done
# 4: the objects a plug-in implements and receives (laser frames, board
# results, surfaces, pools, the push receiver, signals) need it alone too.
"$CXX" -std=c++20 -Wall -Wextra -Werror -fPIC -shared -I"$PREFIX/include" -o "$WORK/objects.so" \
  "$SRC/tests/install/plugin_objects.cpp" >"$WORK/objects.log" 2>&1 ||
  { cat "$WORK/objects.log"; fail "the plug-in objects do not build against the installed interface"; }
echo "install test: ok ($REAL)"
