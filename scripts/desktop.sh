#!/usr/bin/env bash
# The real program on a desktop: X servers of its own (Xvfb) with a window
# manager, the Release program started as a new user would start it (a fresh
# HOME and XDG folders), logged on to the demo and driven with xdotool through
# its own input only. What is checked is what the X server answers (the window
# tree, map and WM states, properties, stacking, the screen's pixels), asked
# over one connection by the driver in scripts/desktop/ (Python 3 with
# python3-xlib), and what the table holds after a commit, read through a
# second connection to the client stand-in's store; never what the program
# says about itself.
#
#   scripts/desktop.sh [BUILD_DIR]        (default build/release)
#
# Five runs, one after the other, each on an X server of its own:
#
# openbox, the main run:
#   main-mapped       the main window stays viewable with its WM_STATE Normal
#                     through every step: 200 single-cell edits with Enter,
#                     100 undo and 100 redo steps, 20 openings and closings of
#                     each of the table-selection, sort and options dialogs,
#                     the commit question answered both ways (in the input
#                     method run too)
#   main-frame        ... and is never unmapped and mapped again: the window
#                     manager's frame around it stays the same window (openbox
#                     makes a new frame at every map of a withdrawn client)
#   modal-mapped      every modal dialog and message box is viewable with a
#                     WM_STATE when it opens
#   modal-on-screen   ... wholly on the screen, frame included
#   modal-above       ... above the main window in the X server's stacking
#   modal-transient   ... a transient of the main window (WM_TRANSIENT_FOR)
#   dialog-closes     Escape or the answer closes the dialog
#   modeless-above    the replace dialog stays viewable above the main window
#                     after 全て置換
#   modeless-refocus  ... and, activated again by a click on its title bar
#                     after a click on the main window, takes the keys typed
#                     next: Escape closes it
#   counts-repaint    the menu bar's counts item is repainted after an edit
#   menu-click-outside  a click outside an open menu closes it, and a click on
#                     the next title opens that menu
#   move-stays        the window moved by its title bar stays where it was put
#                     when a menu opens, and the menu opens under its title
#   corner-resize     a drag on the frame's bottom-right corner resizes
#   scroll-arrow      a click on the vertical scroll bar's down arrow moves
#                     the first visible row (the row-number column's pixels)
#   scroll-trough     ... and so does a click on its trough
#   counts-shown      the counts item's picture differs from its picture with
#                     no edits after the edits, is the same after the undo and
#                     redo steps, and is the no-edits picture again after the
#                     commit
#   undo-redo-shown   the grid's picture changes with the undo steps and is
#                     the same again after as many redo steps
#   edits-saved       after the commit, the table read through a second
#                     connection holds every edit (the last one of each cell,
#                     after 全て置換) once, and every other cell as it was: keys
#                     that were lost cannot pass as "the window stayed mapped"
#   max-restore       a title double-click maximises the main window (its frame
#                     fills the work area), another gives back its own size,
#                     and it keeps that size
#   min-during-dialog maximised, with a dialog open, minimised by the window
#                     manager, the dialog then closed by the window manager: the
#                     main window stays minimised and maximised; restored from
#                     the task bar it is maximised, then its own size again
#   cancel-key        an endless script run from the clipboard is stopped by
#                     Ctrl+Pause: within 2 s the status bar no longer shows it
#                     and a menu opens; the counts item shows the edit made
#                     before it, and a commit saves that edit
# xfwm4 (--compositor=off, in a D-Bus session for its settings daemon): the
#   window states, one round of the dialogs and
#   the cancel key, counted as xfwm4-main-mapped, xfwm4-main-frame,
#   xfwm4-modal-mapped, xfwm4-modal-on-screen, xfwm4-modal-above,
#   xfwm4-modal-transient, xfwm4-dialog-closes, xfwm4-max-restore,
#   xfwm4-min-during-dialog, xfwm4-cancel-key
# openbox with a real input method: a D-Bus session (dbus-run-session),
# fcitx5 with Qt 6's front end and Anthy, a profile of keyboard-us and anthy,
# QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx, the engine switched on with
# fcitx5-remote -o in each top-level window (fcitx5 keeps its state per
# window); then, on the table ALL_TYPES and read back through a second
# connection after the commits:
#   ime-engine        nihongo Space desu Enter in a plain Qt 6 line edit (the
#                     build's imeprobe) gives a conversion followed by です;
#                     when it does not, the input method is broken and the
#                     checks of the program are reported as not run
#   ime-grid          in grid mode, no editor open: nihongo Space desu Enter
#                     Enter leaves the engine's conversion followed by です
#   ime-f2-click      in an editor opened with F2: nihongo Space, a click
#                     inside the editor, Enter: the conversion once
#   ime-cell-click    in an editor opened with F2: nihongo Space, then a click
#                     on another cell, Enter: the clicked record's cell is
#                     unchanged; the first holds the conversion once or nothing
#   ime-grid-click    in grid mode, no editor open: nihongo Space, then a click
#                     on another cell, Enter Enter: the same (waits for a mend:
#                     the composition follows the click into the clicked cell)
#   ime-dataedit      the same in the data-edit dialog (編集 > データ編集),
#                     Alt+Enter: the conversion once, and the main window's
#                     menu bar not left selected by that Alt (seen in the
#                     titles' pixels; left with Escape when it is)
#   ime-dialog-open   in grid mode with no edit pending: nihongo Space, then
#                     the toolbar's table-selection button: no composition
#                     window is left mapped (the program's override-redirect
#                     windows), the screen where the composition was no longer
#                     shows its pixels, and the window that opens got none of
#                     the text (the dialog's pixels are those of the dialog
#                     opened with nothing composed, or it is the question
#                     whether to drop the edit the conversion became, answered
#                     No); the cell holds the conversion once or nothing
#   ime-where         in the WHERE editor: ID = 5 * length('<conversion>'),
#                     the conversion ended by a click inside the editor: the
#                     query shows the row that length picks (a mark typed into
#                     its first row lands there)
#   ime-saved         no cell that was not typed into changed
#   ime-login         the login dialog (ファイル > 接続先を変更): nihongo Space in
#                     USER, then a click on PASSWD: no composition window is
#                     left mapped, USER's pixels are those of the conversion
#                     pasted there or of an empty USER, PASSWD's those of an
#                     empty PASSWD (the focus in TNS each time)
#   ime-passwd        ... then DEMO in USER and TNS, and with the engine on,
#                     demo typed in PASSWD: no composition window is mapped,
#                     and Enter logs on (the dialog closes and no message box
#                     opens): the keys arrived plain
#   ime-anthy-space   in an editor opened with F2: nihongo Space, a click on
#                     another cell (the grid drops the conversion), then Space
#                     (which Anthy commits itself as U+3000, with no key
#                     event), a, Enter, Enter: the clicked cell holds U+3000
#                     and あ
# openbox with ibus: ibus-daemon (no panel) in a D-Bus session of its own,
# with ibus-mozc and ibus-anthy, QT_IM_MODULE=ibus XMODIFIERS=@im=ibus (Qt's
# own ibus context). Mozc's server refuses root: run as root, the check makes
# the system user tavrelix-desktop when it is missing and runs the D-Bus
# session, ibus, the line edit and the program as that user, from a copy of
# the build's bin folder, with the desktop's HOME given to it; the table is
# read as that user (SQLite's files beside it stay the program's), and the
# user's processes whose HOME is the desktop's are ended with it (Mozc's
# server detaches itself). The engine is picked with `ibus engine mozc-jp`
# (then anthy) and its conversion turned on and off with its own key,
# Zenkaku_Hankaku (given a key code of its own in Xvfb's keyboard map); ibus
# keeps one state for every window. The checks are the fcitx5 run's, named
# ibus-engine, ibus-grid, ibus-f2-click, ibus-cell-click, ibus-grid-click,
# ibus-dataedit, ibus-dialog-open, ibus-where, ibus-saved, ibus-login and
# ibus-passwd; with Mozc, cells that held values, each read back:
#   ibus-undo         in an editor opened with F2: nihongo Space Enter, Mozc's
#                     undo of that commit (Ctrl+BackSpace, which deletes the
#                     committed text and shows it again as a conversion),
#                     Enter, Enter: the cell holds its value and the
#                     conversion once
#   ibus-undo-where   the same in the WHERE editor: ID = 4 * length('...')
#                     picks the row a mark is typed into
#   ibus-right-click  in an editor opened with F2, nihongo Space, a right click
#                     inside the editor (a menu that opens closed with
#                     Escape), Enter: the conversion once; the same in the
#                     data-edit dialog, closed with Alt+Enter
#   ibus-dialog-close a conversion in the data-edit dialog, then in the
#                     table-selection dialog's condition editor, each dialog
#                     closed with Alt+F4, then Enter: the main window's current
#                     cell is unchanged
#   ibus-modeless     the replace dialog open (moved right of the main window):
#                     nihongo Space in an editor opened with F2, a click into
#                     the dialog's replacement field, nihongo Space there, a
#                     click on another cell, Enter; then 全て置換 of a marker
#                     typed into a third cell: the editor's cell holds the
#                     conversion once, the clicked cell is unchanged, the
#                     marker's cell holds the field's text, the conversion once
# then, with Anthy in the same program:
#   ibus-anthy-engine      as ime-engine, with Anthy
#   ibus-anthy-f2-click    as ime-f2-click, with Anthy (which drops, rather
#                          than commits, a composition the program ends)
#   ibus-anthy-cell-click  as ime-cell-click, with Anthy
#   ibus-anthy-space       as ime-anthy-space, with ibus's Anthy
# mutter (--x11, in a D-Bus session; GNOME's window manager, which grants a
#   program's request to activate a minimised window), on a 1024x768 screen
#   (every dialog of the round fits it): the window states and
#   one round of the dialogs, counted as mutter-main-mapped, mutter-main-frame,
#   mutter-modal-mapped, mutter-modal-on-screen, mutter-modal-above,
#   mutter-modal-transient, mutter-dialog-closes, mutter-max-restore,
#   mutter-min-during-dialog
#
# TAVRELIX_DESKTOP_SKIP="name ..." runs the named checks but does not count
# them: their outcome is printed as "skipped (would pass|fail: ...)" and does
# not fail the script. Unset, it is the list of checks that wait for a mend of
# the program (PENDING in scripts/desktop/run.py); an empty value counts every
# check. TAVRELIX_DESKTOP_EDITS, _UNDO and _DIALOGS change the 200, 100 and
# 20 (for a quicker look by hand); TAVRELIX_DESKTOP_RUNS="openbox xfwm4 ime
# ibus mutter" picks runs; TAVRELIX_DESKTOP_DISPLAY=N puts the X servers on :N to
# :N+4 (by default each takes the first free display); TAVRELIX_DESKTOP_TRACE
# keeps a screenshot of the input method runs' steps.
#
# Every state is polled for with a generous bound, never waited for a fixed
# time; what keys sent through the input method did is waited for as the
# window's picture changing and settling. A failure prints what the X server reports (the program's windows,
# their map and WM states, frames, _NET_WM_STATE and stacking) and keeps a
# screenshot under build/desktop/, named in the output; the logs of the X
# servers, window managers, fcitx5, ibus and the program are there too. The last
# line reads "desktop: N passed, N failed"; the exit status is 1 when a
# counted check failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
build=${1:-build/release}

# Debian's interpreter, where python3-xlib is installed (not one a PATH puts first).
python=/usr/bin/python3
for tool in Xvfb openbox xfwm4 mutter xdotool xclip dbus-run-session fcitx5 fcitx5-remote ibus-daemon ibus "$python"; do
  command -v "$tool" >/dev/null || {
    echo "desktop: $tool is missing (scripts/deps.sh test installs it)" >&2
    exit 2
  }
done
"$python" -c 'import Xlib' 2>/dev/null || {
  echo "desktop: python3-xlib is missing (scripts/deps.sh test installs it)" >&2
  exit 2
}
for f in tavrelix imeprobe; do
  [ -x "$build/bin/$f" ] || {
    echo "desktop: $build/bin/$f is missing (scripts/matrix.sh builds it)" >&2
    exit 2
  }
done
exec "$python" -B scripts/desktop/run.py "$PWD" "$build"
