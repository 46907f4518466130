"""The input method runs' checks where a composition crosses a window that closes or changes,
and where the input method edits text it already committed: Mozc's undo of a commit, a right
click while composing, a dialog closed while composing, a modeless dialog composed in between,
and Anthy's full-width space typed after the program dropped a conversion. Every outcome is
read back from the table (ime.Outcome): cells typed into with F2 hold what they held followed
by the conversion, once."""

import ime
import mainrun
from session import BOUND, poll

# Each check's cells, (ID, grid column index), in rows whose text columns hold values.
UNDO_CELL = (2, 1)
RIGHT_CLICK_CELL, RIGHT_CLICK_DATA = (3, 1), (4, 1)
CLOSED_DATA, CLOSED_TABLE = (6, 1), (7, 1)
# The replace dialog's marker cell, the cell composed in, the cell clicked afterwards.
MODELESS = ((8, 1), (9, 1), (11, 1))
# Anthy: the cell composed in, then the cell clicked, rows apart (fcitx5's note of the engine
# switched on opens under the caret and would take a click on the row below).
ANTHY_SPACE = ((13, 1), (17, 1))
# The WHERE with the undo picks the row whose ID is this many times the conversion's length.
UNDO_FACTOR = 4
MARKER = "q5"
IDEOGRAPHIC_SPACE = "\u3000"
ANTHY_A = "\u3042"


def appended(before, kc, text):
    return (before[kc[0]][kc[1]] or "") + text


def right_click(prog, dt, t, im, conv, before, out, check):
    """A conversion in an editor opened with F2, then a right click inside the editor: the
    conversion ends in the editor, once (a context menu that opens is closed with Escape), and
    Enter saves it. The same in the data-edit dialog, closed with Alt+Enter."""
    x = prog.x
    cell = RIGHT_CLICK_CELL
    ime.click_cell(prog, cell)
    ime.compose(x, dt, prog.main, ["F2"])
    ime.compose(x, dt, prog.main, ime.NIHONGO)
    cx, cy, _, _ = prog.client()
    px, py = ime.cell_point(cell[0] - 1, cell[1])
    click_for_menu(prog, prog.main, cx + px, cy + py)
    dt.trace(check + "-cell")
    dt.key("Return")
    out.exact[ime.cell_key(cell)] = appended(before, ime.cell_key(cell), conv)
    d = ime.open_data_edit(prog, t, im, RIGHT_CLICK_DATA, check)
    cells = [ime.cell_key(cell)]
    if d:
        dt.key("ctrl+End")
        ime.compose(x, dt, d, ime.NIHONGO)
        ex, ey, ew, eh = x.geometry(d)
        click_for_menu(prog, d, ex + ew // 2, ey + 40)
        dt.trace(check + "-dialog")
        dt.key("alt+Return")
        if not poll(5, prog.gone, d):
            t.fail(check, "OK", "Alt+Enter did not close the data-edit dialog")
            recover(prog, d)
        ime.left_in_menu_mode(prog)
        kc = ime.cell_key(RIGHT_CLICK_DATA)
        out.exact[kc] = appended(before, kc, conv)
        cells.append(kc)
    out.checks[check] = cells


def click_for_menu(prog, w, px, py):
    """A right click at the point; waits until w's picture has changed and settled, and closes
    with Escape a menu that opened (a popup that was not there before the click: the
    composition window is one too)."""
    x = prog.x
    popups = {p for p, _ in x.popups()}
    changed(x, w, prog.dt.click, px, py, 3)
    if poll(2, lambda: [p for p, _ in x.popups() if p not in popups]):
        prog.dt.key("Escape")
        poll(BOUND, lambda: not [p for p, _ in x.popups() if p not in popups])


def recover(prog, d):
    """A dialog that would not close as it should: Escape (which first ends a composition left
    open) until it goes, a question whether to drop its edit answered Yes."""
    dt, x = prog.dt, prog.x
    for _ in range(4):
        if prog.gone(d):
            break
        dt.xdotool("windowactivate", "--sync", d)
        dt.key("Escape")
        poll(1, prog.gone, d)
    for w in x.named("MESSAGE"):
        if x.viewable(w):
            dt.xdotool("windowactivate", "--sync", w)
            dt.key("y")
    if not prog.gone(d):
        prog.unstick()


def undo(prog, dt, t, im, conv, before, out, check):
    """nihongo Space Enter commits the conversion in an editor opened with F2; Mozc's undo of
    that commit (Ctrl+BackSpace) takes it back and shows it as a conversion again, Enter commits
    it again and Enter saves: the cell holds the conversion once."""
    x = prog.x
    cell = UNDO_CELL
    ime.click_cell(prog, cell)
    ime.compose(x, dt, prog.main, ["F2"])
    undo_keys(x, dt, prog.main)
    dt.key("Return")
    kc = ime.cell_key(cell)
    out.exact[kc] = appended(before, kc, conv)
    out.checks[check] = [kc]


def undo_keys(x, dt, w):
    ime.compose(x, dt, w, ime.NIHONGO + ["Return"])
    ime.compose(x, dt, w, ["ctrl+BackSpace"])
    ime.compose(x, dt, w, ["Return"])


def undo_where(prog, dt, t, im, main_ic, conv, out, check):
    """The same undo in the WHERE editor: ID = 4 * length('<conversion>') picks the row whose ID
    is four times the conversion's length; the conversion twice would pick another row or none.
    The first row the query shows gets a mark."""
    d = ime.open_where(prog, dt, t, im, check)
    if not d:
        return
    x = prog.x
    dt.key("ctrl+Home", "ctrl+shift+End", "Delete")
    dt.type("ID = %d * length('" % UNDO_FACTOR)
    im.switch(True)
    undo_keys(x, dt, d)
    im.switch(False)
    dt.key("End")
    dt.type("')")
    dt.trace(check)
    ime.close_where(prog, dt, t, im, main_ic, d, check)
    dt.enter("u1", delay=30)
    prog.settle()
    mainrun.commit_yes(prog, ime.TABLE)
    row = UNDO_FACTOR * len(conv)
    out.exact[(row, "C_VARCHAR2_CHAR")] = "u1"
    out.marks[check] = (row, "C_VARCHAR2_CHAR", "u1")
    out.checks[check] = [(row, "C_VARCHAR2_CHAR")]


def dialog_close(prog, dt, t, im, before, out, check, table=False):
    """A conversion in the data-edit dialog (table: the table-selection dialog's condition
    editor, with no edit pending), the dialog closed by the window manager (Alt+F4): the
    conversion ends there, and the main window's current cell gets none of it (Enter saves an
    editor it might have opened)."""
    x = prog.x
    cell = CLOSED_TABLE if table else CLOSED_DATA
    counts = prog.counts()
    if table:
        prog.settle()
        ime.go_cell(dt, cell)
        d = ime.open_where(prog, dt, t, im, check)
        if d:
            dt.key("ctrl+End")
            im.switch(True)
    else:
        d = ime.open_data_edit(prog, t, im, cell, check)
    if not d:
        return
    ime.compose(x, dt, d, ime.NIHONGO)
    dt.key("alt+F4")
    if not poll(5, prog.gone, d):
        t.fail(check, "Alt+F4", "Alt+F4 did not close the dialog")
        recover(prog, d)
    ime.still(x, prog.main)
    dt.trace(check + ("-table" if table else "-data"))
    dt.key("Return")
    prog.settle()
    if table and prog.counts() != counts:
        # The edit the conversion became is saved, so that the next dialog opens without a question.
        mainrun.commit_yes(prog, ime.TABLE)
    kc = ime.cell_key(cell)
    out.exact[kc] = before[kc[0]][kc[1]]
    out.checks.setdefault(check, []).append(kc)


def modeless(prog, dt, t, im, conv, before, out, check):
    """The replace dialog (modeless) open; a conversion in a grid editor, a click into the
    dialog's replacement field, a conversion there, a click on another cell: each conversion
    stays in the window it was typed in. Read back: the editor's cell holds its conversion once,
    the clicked cell what it held, and 全て置換 puts the field's text, its conversion once, in
    place of a marker typed into a third cell."""
    x = prog.x
    mark, typed, clicked = MODELESS
    im.switch(False)
    ime.go_cell(dt, mark)
    dt.enter(MARKER, delay=30)
    prog.settle()
    named = x.named("置換")
    dt.key("ctrl+h")
    r = poll(BOUND, prog.new_dialog, "置換", named)
    if not r or not poll(BOUND, ime.active_is, x, r):
        t.fail(check, "open", "Ctrl+H did not open the replace dialog")
        prog.unstick()
        return
    dt.type(MARKER)
    # Moved right of the main window, as a user moves it off the cells to click.
    mx, my, mw, _ = x.geometry(prog.main)
    dt.xdotool("windowmove", "--sync", r, mx + mw + 20, my)
    ime.click_cell(prog, typed)
    poll(BOUND, ime.active_is, x, prog.main)
    ime.compose(x, dt, prog.main, ["F2"])
    im.switch(True)
    ime.compose(x, dt, prog.main, ime.NIHONGO)
    click_replace(prog, r, REPLACE_FIELD)
    poll(BOUND, ime.active_is, x, r)
    changed(x, r, dt.key, *ime.NIHONGO, delay=40)
    dt.trace(check + "-field")
    shown = ime.picture(x, prog.main)
    ime.click_cell(prog, clicked)
    ime.still(x, prog.main, shown)
    dt.key("Return")
    prog.settle()
    im.switch(False)
    changed(x, prog.main, click_replace, prog, r, REPLACE_ALL)
    dt.trace(check + "-replaced")
    dt.key("Escape")
    if not poll(BOUND, prog.gone, r):
        prog.unstick()
    prog.settle()
    out.exact[ime.cell_key(mark)] = conv
    kc = ime.cell_key(typed)
    out.exact[kc] = appended(before, kc, conv)
    kc2 = ime.cell_key(clicked)
    out.exact[kc2] = before[kc2[0]][kc2[1]]
    out.checks[check] = [ime.cell_key(mark), kc, kc2]


# Points of the replace dialog in its units: the replacement field, 全て置換. Its client is 330
# units wide; it is cut to 96 units high (the bottom of the mark it measures its height by).
REPLACE_FIELD, REPLACE_ALL = (162, 29), (293, 65)


def click_replace(prog, r, point):
    rx, ry, rw, rh = prog.x.geometry(r)
    prog.dt.click(rx + rw * point[0] // 330, ry + rh * point[1] // 96)


def changed(x, w, act, *args, delay=None, seconds=3):
    """Does act(*args) and waits until w's picture changes (for a few seconds only: a fault may
    keep it as it was) and settles."""
    shown = ime.picture(x, w)
    if delay is None:
        act(*args)
    else:
        act(*args, delay=delay)
    poll(seconds, lambda: ime.picture(x, w) != shown)
    ime.still(x, w)


def anthy_space(prog, dt, im, conv, before, out, check):
    """Anthy: a conversion in an editor opened with F2, a click on another cell (the grid drops
    the conversion), then Space, which Anthy commits itself as a full-width space with no key,
    then a, Enter and Enter: the clicked cell holds the space and あ; the first cell holds the
    conversion or what it held."""
    x = prog.x
    first, second = ANTHY_SPACE
    ime.click_cell(prog, first)
    ime.compose(x, dt, prog.main, ["F2"])
    im.switch(True)
    ime.compose(x, dt, prog.main, ime.NIHONGO)
    shown = ime.picture(x, prog.main)
    ime.click_cell(prog, second)
    ime.still(x, prog.main, shown)
    changed(x, prog.main, dt.key, "space")
    ime.compose(x, dt, prog.main, ["a"])
    dt.trace(check)
    dt.key("Return")
    prog.settle()
    dt.key("Return")
    prog.settle()
    k1 = ime.cell_key(first)
    out.either[k1] = appended(before, k1, conv)
    out.exact[ime.cell_key(second)] = IDEOGRAPHIC_SPACE + ANTHY_A
    out.checks[check] = [k1, ime.cell_key(second)]
