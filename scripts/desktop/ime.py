"""Japanese through a real input method, two runs on desktops of their own: fcitx5 with Anthy
(Qt 6's fcitx front end), and ibus with Mozc, then Anthy (Qt's own ibus context; ibus.py), each
on a D-Bus session of its own, every key sent with xdotool. The engine is tried first on a
plain Qt line edit (imeprobe), so that an input method that does not work is reported as
such; what it commits there for "nihongo" is what the program's cells must hold."""

import os
import re
import select
import subprocess
import time

import ibus
import imeedits
import mainrun
import program as P
from session import BOUND, as_user, poll, now, start_in_own_bus
from store import Store, differences

TABLE = "ALL_TYPES"
KEY = "ID"
# The checks of each run, by the prefix of its names: fcitx5's are ime-..., ibus's ibus-...
NAMES = ["engine", "grid", "f2-click", "dataedit", "where", "cell-click", "grid-click", "dialog-open", "login", "passwd",
         "saved"]
# With ibus's Mozc: its undo of a commit, a right click, dialogs closed or changed while composing.
MOZC_NAMES = ["undo", "undo-where", "right-click", "dialog-close", "modeless"]
# With ibus, Anthy after Mozc: the engine, the clicks after a conversion, a space after a drop.
ANTHY_NAMES = ["anthy-engine", "anthy-f2-click", "anthy-cell-click", "anthy-space"]
CHECKS = ["ime-" + n for n in NAMES + ["anthy-space"]]
IBUS_CHECKS = ["ibus-" + n for n in NAMES + MOZC_NAMES + ANTHY_NAMES]
NIHONGO = ["n", "i", "h", "o", "n", "g", "o", "space"]
DESU = ["d", "e", "s", "u"]
DATA_EDIT = "データ編集"

PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=anthy

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=anthy
Layout=

[GroupOrder]
0=Default
"""
# A session bus without service files: nothing is started by asking for a name (a
# fcitx5-remote before fcitx5 is up would start a second fcitx5 of the system's own).
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%s</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
# Only what a Qt program on X needs: the X and D-Bus front ends, the candidate window,
# the keyboard and Anthy.
DISABLED = ("wayland,waylandim,kimpanel,notificationitem,ibusfrontend,fcitx4frontend,xim,mozc,"
            "emoji,spell,quickphrase,unicode,clipboard,cloudpinyin,pinyin,table")


class Fcitx:
    name = "fcitx5"
    user = None  # runs as the driver's user

    def __init__(self, dt):
        self.dt = dt
        cfg = os.path.join(dt.env["XDG_CONFIG_HOME"], "fcitx5")
        os.makedirs(cfg, exist_ok=True)
        with open(os.path.join(cfg, "profile"), "w") as f:
            f.write(PROFILE)
        bus = os.path.join(dt.home, "session-bus.conf")
        with open(bus, "w") as f:
            f.write(BUS_CONFIG % dt.env["XDG_RUNTIME_DIR"])
        # A D-Bus session that lives as long as fcitx5: its address is handed back on a pipe.
        address = start_in_own_bus(dt, bus, "fcitx5 --disable=%s" % DISABLED, "fcitx5", dt.env)
        self.env = dict(dt.env, DBUS_SESSION_BUS_ADDRESS=address, QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx")
        self.started = poll(BOUND, lambda: self.state() is not None)
        self.unflagged = []

    def remote(self, *args):
        r = subprocess.run(["fcitx5-remote", *args], env=self.env, capture_output=True, text=True)
        return r.stdout.strip() if r.returncode == 0 else None

    def state(self):
        """'0' closed, '1' inactive, '2' active (for the input context that has the focus), or
        None when fcitx5 does not answer."""
        s = self.remote()
        return s if s in ("0", "1", "2") else None

    def contexts(self):
        """fcitx5's input contexts as its controller lists them: [(id, program, focused)]."""
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                            "org.fcitx.Fcitx.Controller1.DebugInfo"], env=self.env, capture_output=True, text=True)
        out = []
        for m in re.finditer(r"IC \[([0-9a-f]+)\] program:(\S*) .*?focus:(\d)", r.stdout):
            out.append((m.group(1), m.group(2), m.group(3) == "1"))
        return out

    def focused(self):
        return next(((i, p) for i, p, f in self.contexts() if f), (None, None))

    def await_focus(self, program, known=None, want=None, seconds=3):
        """Waits until fcitx5's focused input context is the program's: want's when given, else
        one not among known (a new window's); its id, or None. fcitx5 does not always flag a
        window's context as focused (after message boxes came and went, say) while it takes the
        window's keys all the same, so a miss is noted, not taken as a broken input method."""
        def ready():
            i, p = self.focused()
            return i if p == program and (want is None or i == want) and (known is None or i not in known) else None

        got = poll(seconds, ready)
        if not got:
            self.unflagged.append(program)
        return got

    def ids(self):
        return {i for i, _, _ in self.contexts()}

    def engine(self, name):
        return name == "anthy"

    def forget(self):
        pass

    def switch(self, on):
        """Switches the engine on or off for the focused input context; true when it is."""
        want = "2" if on else "1"
        for _ in range(3):
            self.remote("-o" if on else "-c")
            if poll(2, lambda: self.state() == want):
                return True
        return False


def active_is(x, w):
    return w in x.root_windows("_NET_ACTIVE_WINDOW")


def still(x, w, before=None):
    """The window's picture has settled (two grabs 0.15 s apart are the same) and, when
    before is given, differs from it: what the keys sent to the input method did is shown."""
    def shown():
        g = x.geometry(w)
        if g is None:
            return True
        a = x.grab(*g)
        if before is not None and a == before:
            return False
        time.sleep(0.15)
        return x.grab(*g) == a

    return poll(BOUND, shown)


def picture(x, w):
    g = x.geometry(w)
    return x.grab(*g) if g else None


def compose(x, dt, w, keys):
    """Sends the keys to the window's input method and waits until their outcome is shown."""
    before = picture(x, w)
    dt.key(*keys, delay=40)
    still(x, w, before)


def run(dt, t, binary, probe):
    """The fcitx5 run: Anthy, as the driver's user."""
    try:
        im = Fcitx(dt)
    except Exception as e:
        t.not_run(CHECKS, "fcitx5 did not start: %s" % e)
        return
    if not im.started:
        t.not_run(CHECKS, "fcitx5 does not answer on its D-Bus session (build/desktop/ime-fcitx5.log)")
        return
    conv = try_engine(dt, t, im, probe, "ime-", CHECKS)
    if conv is None:
        return
    in_program(dt, t, im, binary, conv, "ime-", "anthy")


def run_ibus(dt, t, binary, probe):
    """The ibus run: Mozc, then Anthy, as an unprivileged user when the driver is root."""
    try:
        user = ibus.desktop_user()
        build_bin = os.path.dirname(binary)
        if user is not None:
            build_bin = ibus.private_copy(dt, build_bin)
        im = ibus.IBus(dt, user, BUS_CONFIG)
    except Exception as e:
        t.not_run(IBUS_CHECKS, "ibus did not start: %s" % e)
        return
    if not im.started:
        t.not_run(IBUS_CHECKS, "ibus-daemon does not answer on its D-Bus session (build/desktop/ibus-ibus.log)")
        return
    probe = os.path.join(build_bin, os.path.basename(probe))
    binary = os.path.join(build_bin, os.path.basename(binary))
    mozc = [c for c in IBUS_CHECKS if "anthy-" not in c]
    conv = try_engine(dt, t, im, probe, "ibus-", mozc, ibus.MOZC)
    anthy = try_engine(dt, t, im, probe, "ibus-anthy-", [c for c in IBUS_CHECKS if c not in mozc], ibus.ANTHY)
    if conv is None:
        return
    in_program(dt, t, im, binary, conv, "ibus-", ibus.MOZC, anthy)


def try_engine(dt, t, im, probe, prefix, checks, engine="anthy"):
    """nihongo Space desu Enter in the plain line edit: the engine's conversion of にほんご
    followed by です. Its conversion, or None (the checks are reported as not run)."""
    x = dt.x
    # The pointer where the first window will be (as a user's is): a window mapped with the
    # pointer elsewhere never has fcitx5's input context focused until a second window comes
    # and goes (the engine still takes its keys).
    dt.move(100, 100)
    p = subprocess.Popen([probe], stdout=subprocess.PIPE, stderr=dt.log("imeprobe"), stdin=subprocess.DEVNULL,
                         env=im.env, cwd=dt.home, start_new_session=True, **as_user(im.user))
    try:
        w = poll(BOUND, lambda: next((w for w in x.windows_of_class("imeprobe")
                                      if x.viewable(w) and x.name(w) == "imeprobe"), None))
        if not w:
            t.not_run(checks, "the line edit's window was not mapped")
            return None
        dt.xdotool("windowactivate", "--sync", w)
        poll(BOUND, active_is, x, w)
        im.await_focus("imeprobe")
        if not im.engine(engine):
            t.not_run(checks, "%s does not take the engine %s" % (im.name, engine))
            return None
        # An engine just picked may miss the first key that turns its conversion on (ibus
        # starts its process then): tried again up to twice.
        for attempt in range(3):
            if not im.switch(True):
                t.not_run(checks, "%s does not switch the engine on in a plain Qt line edit (state %s)" % (
                    im.name, im.state()))
                return None
            compose(x, dt, w, NIHONGO + DESU + ["Return"])
            dt.key("Return")
            line = read_line(p.stdout, BOUND)
            converted = line is not None and line.endswith("です") and len(line) > 2 and not line.isascii()
            if converted or line is None or not line.isascii():
                break
            print("desktop: %s with %s gave %r: the engine was not on" % (im.name, engine, line), flush=True)
            im.forget()
        t.check(prefix + "engine", converted, "line edit",
                "nihongo Space desu Enter in a plain Qt line edit gave %r under %s, not a conversion followed by "
                "です" % (line, im.state()))
        if not converted:
            t.not_run(checks[1:], "the input method does not convert in a plain Qt line edit")
            return None
        im.switch(False)
        conv = line[:-2]
        print("desktop: %s with %s converts nihongo to %s" % (im.name, engine, conv), flush=True)
        if len(conv) > 4:
            t.not_run(checks[1:], "the engine's conversion %s is longer than the checks allow" % conv)
            return None
        return conv
    finally:
        p.kill()
        p.wait()


def read_line(stream, seconds):
    fd = stream.fileno()
    buf = b""
    end = now() + seconds
    while b"\n" not in buf and now() < end:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            buf += chunk
    if b"\n" not in buf:
        return None
    return buf.split(b"\n")[0].decode("utf-8", "replace")


# The rows of ALL_TYPES whose text columns are NULL (every fifth) take the typed text, so that
# what a cell holds afterwards is exactly what was typed. The cells each check types into, as
# (ID, grid column index): the grid column index is the column's place after ID.
COLUMNS = {1: "C_VARCHAR2", 2: "C_VARCHAR2_CHAR", 3: "C_NVARCHAR2"}
GRID_CELL, F2_CELL, DATA_CELL = (5, 1), (10, 1), (5, 3)
# An F2 conversion in the first cell, then a click on the second.
CELL_CLICK = ((15, 1), (20, 1))
# A conversion in grid mode in the first cell, then a click on the second.
GRID_CLICK = ((10, 2), (15, 3))
# Composed in grid mode when the table-selection dialog is opened from the toolbar.
DIALOG_CELL = (20, 3)
# With ibus's Anthy.
ANTHY_F2_CELL, ANTHY_CELL_CLICK = (10, 3), ((5, 2), (20, 2))
# The toolbar's table-selection button, client-relative.
TOOLBAR_TABLE = (17, 35)
LOGIN = "Tavrelix Login"


def cell_point(row_index, col_index):
    """The middle right of a grid cell, client-relative: rows 23 pixels apart from y = 83,
    the ID column from x = 54, 100 pixels a text column (the grid's layout with its fonts)."""
    return (54 + 100 * col_index + 80, 83 + 23 * row_index)


def go(dt, row_index, col_index):
    dt.key("ctrl+Home", *["Down"] * row_index, *["Right"] * col_index)


def go_cell(dt, cell):
    go(dt, cell[0] - 1, cell[1])


def click_cell(prog, cell):
    prog.click_at(*cell_point(cell[0] - 1, cell[1]))


def cell_key(cell):
    return (cell[0], COLUMNS[cell[1]])


class Outcome:
    """What the table must hold: exact cells, and cells that hold either the conversion or what
    they held (a composition the program visibly cancelled)."""

    def __init__(self):
        self.exact = {}
        self.either = {}  # (key, column) -> (check, conversion)
        self.checks = {}  # check -> [(key, column)] it judges
        self.marks = {}  # check -> (key, column, mark): the only row whose column holds the mark


def composition_windows(x):
    """The program's viewable override-redirect windows with no menu open: the composition
    window, [(id, (x, y, w, h))]."""
    return [(w, x.geometry(w)) for w, _ in x.popups()]


def in_program(dt, t, im, binary, conv, p, engine, anthy=None):
    """The checks in the program, with the engine; then, when anthy (ibus's Anthy's
    conversion) is given, the clicks after a conversion again with ibus's Anthy."""
    dt.move(100, 100)
    prog = P.Program(dt, t, binary, env=im.env, user=im.user)
    if not prog.wait_main():
        t.not_run([c for c in t.checks if c.startswith(p) and not c.endswith("engine")],
                  "no main window of the program was mapped")
        return
    try:
        _in_program(prog, dt, t, im, conv, p, engine, anthy)
    except P.Stop as e:
        print("desktop: %s; the input method run stops here" % e, flush=True)
        for line in prog.describe():
            print("  " + line)


def _in_program(prog, dt, t, im, conv, p, engine, anthy):
    x = prog.x
    store = Store(dt.env["XDG_DATA_HOME"], user=im.user)
    prog.open_table("^ALL_TYPES$", TABLE)
    prog.settle()
    prog.titles = menu_titles(prog)
    before = store.rows("DEMO", TABLE, KEY)
    out = Outcome()
    main_ic = im.await_focus("tavrelix") if poll(BOUND, active_is, x, prog.main) else None
    if not im.engine(engine):
        raise P.Stop("%s does not take the engine %s in the program" % (im.name, engine))

    # Grid mode, no editor open: a conversion and the next word typed straight on.
    go_cell(dt, GRID_CELL)
    prog.settle()
    if not im.switch(True):
        t.fail(p + "grid", "switch on", "the engine could not be switched on in the main window")
    compose(x, dt, prog.main, NIHONGO + DESU + ["Return"])
    dt.key("Return")
    out.exact[cell_key(GRID_CELL)] = conv + "です"
    out.checks[p + "grid"] = [cell_key(GRID_CELL)]

    f2_click(prog, dt, F2_CELL, conv, out, p + "f2-click")
    cell_click(prog, dt, CELL_CLICK, conv, out, p + "cell-click")
    cell_click(prog, dt, GRID_CLICK, conv, out, p + "grid-click", editor=False)
    data_edit(prog, dt, t, im, DATA_CELL, conv, out, p + "dataedit")
    prog.settle()
    if engine == ibus.MOZC:
        imeedits.undo(prog, dt, t, im, conv, before, out, p + "undo")
        imeedits.right_click(prog, dt, t, im, conv, before, out, p + "right-click")
        imeedits.dialog_close(prog, dt, t, im, before, out, p + "dialog-close")
        imeedits.modeless(prog, dt, t, im, conv, before, out, p + "modeless")
    elif engine == "anthy":
        imeedits.anthy_space(prog, dt, im, conv, before, out, p + "anthy-space")
    if anthy:
        # ibus's Anthy in the main window, then Mozc again for the WHERE.
        if im.engine(ibus.ANTHY):
            im.switch(True)
            f2_click(prog, dt, ANTHY_F2_CELL, anthy, out, p + "anthy-f2-click")
            cell_click(prog, dt, ANTHY_CELL_CLICK, anthy, out, p + "anthy-cell-click")
            imeedits.anthy_space(prog, dt, im, anthy, before, out, p + "anthy-space")
            im.switch(False)
        else:
            t.fail(p + "anthy-f2-click", "engine", "ibus did not take the engine anthy in the program")
        if not im.engine(engine):
            raise P.Stop("%s does not take the engine %s again" % (im.name, engine))
    prog.settle()
    mainrun.commit_yes(prog, TABLE)
    if engine == ibus.MOZC:
        # With no edits pending, so that the dialog opens without a question.
        imeedits.dialog_close(prog, dt, t, im, before, out, p + "dialog-close", table=True)
    # With no edits pending, so that the toolbar's button opens the dialog without a question.
    dialog_open(prog, dt, t, im, DIALOG_CELL, conv, out, p + "dialog-open")
    where(prog, dt, t, im, main_ic, conv, out, p + "where")
    if engine == ibus.MOZC:
        imeedits.undo_where(prog, dt, t, im, main_ic, conv, out, p + "undo-where")

    if im.unflagged:
        print("desktop: fcitx5 did not flag the focused window's input context %d times (the keys went on)" %
              len(im.unflagged), flush=True)
    after = store.rows("DEMO", TABLE, KEY)
    judge(t, out, before, after, p)
    # Last, as it logs on again.
    login(prog, dt, t, im, conv, p)


def judge(t, out, before, after, p):
    got = lambda kc: after.get(kc[0], {}).get(kc[1])
    for check, cells in out.checks.items():
        if t.failed_before(check):
            continue
        wrong = []
        for kc in cells:
            if kc in out.exact and got(kc) != out.exact[kc]:
                wrong.append("ID %d's %s holds %r, not %r" % (kc[0], kc[1], got(kc), out.exact[kc]))
            elif kc in out.either and got(kc) not in (out.either[kc], before[kc[0]][kc[1]]):
                wrong.append("ID %d's %s holds %r, neither %r nor what it held, %r" % (
                    kc[0], kc[1], got(kc), out.either[kc], before[kc[0]][kc[1]]))
        if check in out.marks:
            row, column, mark = out.marks[check]
            marked = sorted(k for k, r in after.items() if r.get(column) == mark)
            if marked != [row]:
                wrong.append("the condition picked %s, not the row %d" % (
                    "rows %s" % marked if marked else "no row", row))
        t.check(check, not wrong, "commit", "; ".join(wrong))
    # The marks' cells are the WHERE checks' to judge; cells that may hold either are judged above.
    judged = set(out.exact) | set(out.either)
    marks = {(c, m) for _, c, m in out.marks.values()}
    wrong = [w for w in differences(before, after, out.exact)
             if (w[0], w[1]) not in judged and (w[1], w[3]) not in marks]
    t.check(p + "saved", not wrong, "commit", "cells nobody typed into changed: %s" % (
        "; ".join("%s.%s is %r, not %r" % (k, c, g, w) for k, c, w, g in wrong[:4])))


def f2_click(prog, dt, cell, conv, out, check):
    """An editor opened with F2: a conversion ended by a click inside the editor, then Enter."""
    prog.dt.trace("f2-click-start")
    x = prog.x
    # The cell is picked with the mouse, as a user does: a click ends whatever the keys
    # before left (a menu bar in menu mode takes arrow keys as its own).
    click_cell(prog, cell)
    compose(x, dt, prog.main, ["F2"])
    compose(x, dt, prog.main, NIHONGO)
    dt.trace(check + "-composed")
    before_click = picture(x, prog.main)
    click_cell(prog, cell)
    still(x, prog.main, before_click)
    dt.trace(check + "-clicked")
    dt.key("Return")
    out.exact[cell_key(cell)] = conv
    out.checks[check] = [cell_key(cell)]


def cell_click(prog, dt, cells, conv, out, check, editor=True):
    """An editor opened with F2 in the first cell (or, not editor, grid mode), a conversion
    open, then a click on the second cell: the conversion ends in the first cell or is
    dropped there, never in the second. Enter (twice in grid mode: one for a composition
    that followed the click) saves whatever editor the click left open."""
    prog.dt.trace(check + "-start")
    x = prog.x
    first, second = cells
    click_cell(prog, first)
    if editor:
        compose(x, dt, prog.main, ["F2"])
    compose(x, dt, prog.main, NIHONGO)
    before_click = picture(x, prog.main)
    click_cell(prog, second)
    still(x, prog.main, before_click)
    prog.settle()
    dt.key("Return")
    prog.settle()
    if not editor:
        dt.key("Return")
        prog.settle()
    out.either[cell_key(first)] = conv
    out.exact[cell_key(second)] = None
    out.checks[check] = [cell_key(first), cell_key(second)]


def open_table_dialog(prog, before):
    prog.click_at(*TOOLBAR_TABLE)
    d = poll(BOUND, prog.new_dialog, P.TABLE_DIALOG, before)
    if d and poll(BOUND, active_is, prog.x, d):
        return d
    return None


def close(prog, d, *keys):
    prog.dt.key(*keys)
    if not poll(BOUND, prog.gone, d):
        prog.unstick()


def dialog_open(prog, dt, t, im, cell, conv, out, check):
    """Grid mode with a conversion open and no edit pending, then the toolbar's
    table-selection button: the composition window is gone, the screen where it was no longer
    shows it, and the window that opens gets none of the text: the table-selection dialog
    looks as it does when opened with nothing composed, or, when the conversion ended in the
    cell, the question whether to drop the pending edit opens (answered No). The conversion
    ends in the cell (Enter saves it, and a commit when the counts item shows an edit) or is
    dropped."""
    prog.dt.trace("dialog-open-start")
    x = prog.x
    go_cell(dt, cell)
    prog.settle()
    no_edits = prog.counts()
    # The dialog opened with nothing composed.
    d = open_table_dialog(prog, x.named(P.TABLE_DIALOG))
    if not d:
        t.fail(check, "open", "the toolbar's button did not open the table-selection dialog")
        prog.unstick()
        return
    still(x, d)
    plain = picture(x, d)
    close(prog, d, "Escape")
    prog.settle()
    im.switch(True)
    compose(x, dt, prog.main, NIHONGO)
    shown = composition_windows(x)
    drawn = [(g, x.grab(*g)) for _, g in shown if g]
    windows = set(w for w, _ in x.program_windows())
    prog.click_at(*TOOLBAR_TABLE)
    d = poll(BOUND, lambda: next((w for w, n in x.program_windows()
                                  if w not in windows and n in (P.TABLE_DIALOG, "MESSAGE") and x.viewable(w)), None))
    if not d or not poll(BOUND, active_is, x, d):
        t.fail(check, "open", "the toolbar's button did not open a window that took the focus while composing")
        prog.unstick()
        return
    still(x, d)
    dt.trace(check)
    question = x.name(d) == "MESSAGE"
    wrong = []
    if not drawn:
        wrong.append("no composition window was shown before the dialog opened")
    left = composition_windows(x)
    if left:
        wrong.append("a composition window is still shown: %s" % ", ".join("0x%x at %s" % w for w in left))
    if any(x.grab(*g) == img for g, img in drawn):
        wrong.append("the screen still shows the composition where it was")
    if not question and picture(x, d) != plain:
        wrong.append("the dialog does not look as it does opened with nothing composed")
    t.check(check, not wrong, "dialog open", "; ".join(wrong))
    close(prog, d, "n" if question else "Escape")
    prog.settle()
    im.switch(False)
    dt.key("Return")
    prog.settle()
    if prog.counts() != no_edits:
        mainrun.commit_yes(prog, TABLE)
    out.either[cell_key(cell)] = conv
    out.checks[check] = [cell_key(cell)]


def data_edit(prog, dt, t, im, cell, conv, out, check):
    """The data-edit dialog (編集 > データ編集): a conversion ended by a click inside its
    editor, then Alt+Enter (OK). A new window: the engine is switched on in it."""
    prog.dt.trace("data-edit-start")
    x = prog.x
    d = open_data_edit(prog, t, im, cell, check)
    if not d:
        return
    compose(x, dt, d, NIHONGO)
    ex, ey, ew, eh = x.geometry(d)
    before_click = picture(x, d)
    dt.click(ex + ew // 2, ey + 40)
    still(x, d, before_click)
    dt.key("alt+Return")
    if not poll(BOUND, prog.gone, d):
        t.fail(check, "OK", "Alt+Enter did not close the data-edit dialog")
        dt.key("Escape")
    if left_in_menu_mode(prog):
        t.fail(check, "menu mode", "the menu bar was left selected after Alt+Enter closed the dialog")
    out.exact[cell_key(cell)] = conv
    out.checks[check] = [cell_key(cell)]


def open_data_edit(prog, t, im, cell, check):
    """The data-edit dialog opened on the cell, active, the engine switched on in it; its id, or
    None (a failure of the check)."""
    dt, x = prog.dt, prog.x
    prog.settle()
    go_cell(dt, cell)
    windows = set(w for w, _ in x.program_windows())
    known = im.ids()
    prog.menu_command(P.TITLE_EDIT, 17)
    d = poll(BOUND, lambda: next((w for w, n in x.program_windows()
                                  if w not in windows and n.startswith(DATA_EDIT) and x.viewable(w)), None))
    if not d:
        t.fail(check, "open", "no window named %s… was mapped" % DATA_EDIT)
        return None
    if poll(BOUND, active_is, x, d):
        im.await_focus("tavrelix", known=known)
    else:
        t.fail(check, "focus", "the data-edit dialog did not become the active window")
    if not im.switch(True):
        t.fail(check, "switch on", "the engine could not be switched on in the data-edit dialog")
    return d


def menu_titles(prog):
    """The menu bar's titles (left of the counts item)."""
    return prog.crop(0, 0, P.COUNTS_X, 20)


def left_in_menu_mode(prog):
    """Whether the Alt of Alt+Enter, released after the dialog it closed is gone, reached the
    main window as an Alt pressed alone and left its menu bar in menu mode, where the arrow
    keys and the next click are the menu's: seen as the titles' pixels differing from their
    look with no menu. The Enter between the Alt's press and release ends the lone Alt,
    whichever window took it; should the bar be selected all the same, it is left with
    Escape, as a user does, and the run goes on."""
    prog.settle()
    if menu_titles(prog) == prog.titles:
        return False
    prog.dt.trace("menu-mode")
    prog.dt.key("Escape")
    poll(5, lambda: menu_titles(prog) == prog.titles)
    return True


def where(prog, dt, t, im, main_ic, conv, out, check):
    """The WHERE editor of the table-selection dialog: the condition picks the row whose ID is
    five times the length of the converted text (the fifteenth for 日本語); composed twice it
    would pick none. The engine is on for the text in quotes only."""
    prog.dt.trace("where-start")
    x = prog.x
    d = open_where(prog, dt, t, im, check)
    if not d:
        return
    where_row = 5 * len(conv)
    im.switch(False)
    dt.type("ID = 5 * length('")
    if not im.switch(True):
        t.fail(check, "switch on", "the engine could not be switched on in the table-selection dialog")
    compose(x, dt, d, NIHONGO)
    before_click = picture(x, d)
    dt.click(*where_editor(prog, d))
    still(x, d, before_click)
    im.switch(False)
    dt.key("End")
    dt.type("')")
    dt.trace("where")
    close_where(prog, dt, t, im, main_ic, d, check)
    dt.enter("w1", delay=30)
    prog.settle()
    dt.trace("where-mark")
    mainrun.commit_yes(prog, TABLE)
    out.exact[(where_row, "C_VARCHAR2_CHAR")] = "w1"
    out.marks[check] = (where_row, "C_VARCHAR2_CHAR", "w1")
    out.checks[check] = [(where_row, "C_VARCHAR2_CHAR")]


def open_where(prog, dt, t, im, check):
    """The table-selection dialog (ファイル > テーブル選択), active, the caret in its condition
    editor; its id, or None (a failure of the check)."""
    x = prog.x
    before_ids = x.named(P.TABLE_DIALOG)
    known = im.ids()
    prog.menu_command(P.TITLE_FILE, 1)
    d = poll(BOUND, prog.new_dialog, P.TABLE_DIALOG, before_ids)
    if not d or not poll(BOUND, active_is, x, d):
        t.fail(check, "open", "the table-selection dialog did not open and take the focus")
        prog.unstick()
        return None
    im.await_focus("tavrelix", known=known)
    dt.key("alt+w")
    return d


def close_where(prog, dt, t, im, main_ic, d, check):
    """OK (Enter in the filter field) runs the query; then, with the engine off, the caret on the
    first row's C_VARCHAR2_CHAR, for a mark."""
    dt.key("alt+f", "Return")
    if not poll(BOUND, prog.gone, d):
        t.fail(check, "OK", "the table-selection dialog did not close")
        prog.unstick()
    prog.settle()
    dt.trace("where-result")
    im.await_focus("tavrelix", want=main_ic)
    im.switch(False)
    go(dt, 0, 2)


def where_editor(prog, d):
    """A point in the WHERE editor right of its first line's text: the editor spans the
    dialog's width below the column lists, from 66% of its height."""
    dx, dy, dw, dh = prog.x.geometry(d)
    return dx + dw * 85 // 100, dy + dh * 68 // 100


# The login dialog's fields in its dialog units (its client is 196 by 122 of them).
LOGIN_UNITS = (196, 122)
USER_FIELD, PASSWD_FIELD, TNS_FIELD = (35, 4, 63, 11), (35, 17, 63, 11), (108, 30, 70, 11)


def field(x, d, units):
    """A field's rectangle on the screen, from its place in dialog units."""
    dx, dy, dw, dh = x.geometry(d)
    ux, uy, uw, uh = units
    sx, sy = dw / LOGIN_UNITS[0], dh / LOGIN_UNITS[1]
    return (dx + int(ux * sx), dy + int(uy * sy), int(uw * sx), int(uh * sy))


def middle(r):
    return r[0] + r[2] // 2, r[1] + r[3] // 2


def empty_field(dt, r):
    """Clicks into the field and deletes its text with plain editing keys."""
    dt.click(*middle(r))
    dt.key("End", "shift+Home", "Delete")


def login(prog, dt, t, im, conv, p):
    """The login dialog (ファイル > 接続先を変更). USER with a conversion open, then a click on
    PASSWD: the composition window is gone, USER shows the conversion once or nothing, PASSWD
    nothing (compared with the fields' pictures when the conversion is pasted into USER, and
    when both are empty, the focus in TNS each time). Then PASSWD with the engine on: no
    composition window is shown and "demo" typed there logs DEMO on (the keys arrived plain)."""
    prog.dt.trace("login-start")
    x = prog.x
    windows = set(w for w, _ in x.program_windows())
    known = im.ids()
    prog.settle()
    prog.menu_command(P.TITLE_FILE, 6)
    d = poll(BOUND, lambda: next((w for w, n in x.program_windows()
                                  if w not in windows and n.startswith(LOGIN) and x.viewable(w)), None))
    if not d or not poll(BOUND, active_is, x, d):
        t.fail(p + "login", "open", "the login dialog did not open and take the focus")
        t.fail(p + "passwd", "open", "the login dialog did not open and take the focus")
        prog.unstick()
        return
    im.await_focus("tavrelix", known=known)
    user, passwd = field(x, d, USER_FIELD), field(x, d, PASSWD_FIELD)
    # The fields' pictures, the focus in TNS (two tabs after USER): both empty, then the
    # conversion pasted into USER.
    empty_field(dt, passwd)
    empty_field(dt, user)
    im.switch(False)
    dt.key("Tab", "Tab")
    still(x, d)
    empty = (x.grab(*user), x.grab(*passwd))
    clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dt.env)
    clip.stdin.write(conv.encode())
    clip.stdin.close()
    try:
        dt.click(*middle(user))
        before_paste = picture(x, d)
        dt.key("ctrl+v")
        still(x, d, before_paste)
        dt.key("Tab", "Tab")
        still(x, d)
        once = x.grab(*user)
    finally:
        clip.kill()
        clip.wait()
    dt.trace(p + "login-pasted")
    empty_field(dt, user)

    # USER with a conversion open, then a click on PASSWD.
    im.switch(True)
    compose(x, dt, d, NIHONGO)
    shown = composition_windows(x)
    before_click = picture(x, d)
    dt.click(*middle(passwd))
    still(x, d, before_click)
    left = composition_windows(x)
    dt.key("Tab")
    still(x, d)
    dt.trace(p + "login")
    got = (x.grab(*user), x.grab(*passwd))
    wrong = []
    if not shown:
        wrong.append("no composition window was shown in USER")
    if left:
        wrong.append("a composition window is still shown after the click on PASSWD")
    if got[0] not in (once, empty[0]):
        wrong.append("USER shows neither the conversion once nor nothing")
    if got[1] != empty[1]:
        wrong.append("PASSWD is not empty")
    t.check(p + "login", not wrong, "USER to PASSWD", "; ".join(wrong))

    # PASSWD with the engine on: plain keys, no composition; DEMO/demo@DEMO logs on.
    empty_field(dt, user)
    im.switch(False)
    dt.type("DEMO")
    empty_field(dt, field(x, d, TNS_FIELD))
    dt.type("DEMO")
    dt.click(*middle(user))
    im.switch(True)
    empty_field(dt, passwd)
    before_keys = picture(x, d)
    dt.key("d", "e", "m", "o", delay=40)
    still(x, d, before_keys)
    drawn = composition_windows(x)
    dt.trace(p + "passwd")
    windows = set(w for w, _ in x.program_windows())
    dt.key("Return")
    gone = poll(BOUND if not drawn else 3, prog.gone, d)
    boxes = []
    if gone:
        # A failed logon's message box opens after the dialog closes: the program has
        # handled the logon when a menu opens (or a box stops it opening).
        prog.settle()
        boxes = [n for w, n in x.program_windows() if w not in windows and x.viewable(w)]
    wrong = []
    if drawn:
        wrong.append("a composition window was shown for the keys typed in PASSWD")
    if not gone:
        wrong.append("Enter after DEMO and demo typed in PASSWD did not log on (the dialog is still open)")
    if boxes:
        wrong.append("logging on opened %s" % ", ".join(boxes))
    t.check(p + "passwd", not wrong, "PASSWD", "; ".join(wrong))
    if not gone or boxes:
        prog.unstick()
        prog.settle()
