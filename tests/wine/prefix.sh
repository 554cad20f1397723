# Sourced by the Wine tests that share a prefix: sets WINEPREFIX and friends. A prefix made
# before Wine's 32-bit part (wine32) was installed no longer starts afterwards, so one made
# without it is made again once it is there.
# TOLVANE_WINEARCH=win32 asks for a 32-bit prefix of its own, as on a 32-bit Windows.
if [ "${TOLVANE_WINEARCH:-}" = win32 ]; then
  export WINEPREFIX="${TOLVANE_WINEPREFIX:-$HOME/.tolvane-wine32}" WINEARCH=win32
else
  export WINEPREFIX="${TOLVANE_WINEPREFIX:-$HOME/.tolvane-wine}"
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
tolvane_wine32_marker="$WINEPREFIX/.made-with-wine32"
if [ -e /usr/lib/wine/wine ]; then
  if [ -d "$WINEPREFIX" ] && [ ! -e "$tolvane_wine32_marker" ]; then
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    [ -d "$WINEPREFIX/drive_c" ] && touch "$tolvane_wine32_marker"
  fi
fi
