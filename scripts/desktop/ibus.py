"""ibus on a D-Bus session of its own, with Mozc and Anthy, for the input method runs (ime.py).

Mozc's server refuses to run as root, so when the driver is root the programs of this desktop
(the D-Bus session, ibus-daemon and its engines, the line edit and the program) run as an
unprivileged user, made when it is missing; the driver stays root and reads the table as
that user. The engine is picked with `ibus engine NAME`; both engines start with their
conversion off (plain letters) and turn it on and off with Zenkaku_Hankaku, as a Japanese
keyboard's key does: ibus keeps one engine state for every window (a new dialog opens with
the conversion as the last window left it), so the state is followed here key by key."""

import os
import pwd
import shutil
import subprocess

from session import BOUND, as_user, poll, start_in_own_bus

# The unprivileged user the ibus run's programs run as when the driver is root.
USER = "tavrelix-desktop"
MOZC, ANTHY = "mozc-jp", "anthy"


def desktop_user():
    """(uid, gid) of the user the ibus run's programs run as: None when the driver is not root
    (they run as the driver's user); else USER, made (a system user without a home or a login
    shell) when it is missing."""
    if os.geteuid() != 0:
        return None
    try:
        pw = pwd.getpwnam(USER)
    except KeyError:
        # Another check on the same machine may make it at the same time: its success counts.
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], stdin=subprocess.DEVNULL, capture_output=True)
        pw = pwd.getpwnam(USER)
    return pw.pw_uid, pw.pw_gid


def private_copy(dt, build_bin):
    """The build's bin folder copied into the desktop's folder, for a user who may not reach the
    build tree (a clone under root's home); the copy's path."""
    to = os.path.join(os.path.dirname(dt.env["HOME"]), "bin")
    shutil.copytree(build_bin, to, symlinks=True)
    return to


class IBus:
    name = "ibus"
    program_class = None  # no input contexts to wait for: ibus has one state for all windows

    def __init__(self, dt, user, bus_config):
        self.dt, self.user = dt, user
        self.unflagged = []
        self.engine_name = None
        # Each engine's conversion, on or off: Mozc's server keeps it while another engine
        # is picked; both start with it off.
        self.states = {}
        bus = os.path.join(dt.home, "ibus-bus.conf")
        with open(bus, "w") as f:
            f.write(bus_config % dt.env["XDG_RUNTIME_DIR"])
        env = dict(dt.env, GSETTINGS_BACKEND="memory")
        dt.x.bind_keysym("Zenkaku_Hankaku")
        if user is not None:
            dt.hand_over(user)
        else:
            dt.user = (os.getuid(), os.getgid())  # whose strays close() ends
        address = start_in_own_bus(dt, bus, "ibus-daemon --panel=disable --emoji-extension=disable --config=disable",
                                   "ibus", env, user)
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=address, QT_IM_MODULE="ibus", XMODIFIERS="@im=ibus")
        self.started = poll(BOUND, self.answers)

    def ibus(self, *args):
        r = subprocess.run(["ibus", *args], env=self.env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           **as_user(self.user))
        return r.returncode, (r.stdout + r.stderr).strip()

    def answers(self):
        """ibus-daemon has read its engines (a fresh one lists them only once it has asked
        each for its description; keys sent before that pass Mozc by)."""
        rc, out = self.ibus("list-engine", "--name-only")
        return rc == 0 and {MOZC, ANTHY} <= set(out.split())

    def engine(self, name):
        """Picks the engine (for every window); true when ibus names it as the engine. Its
        conversion is off until switched on."""
        for _ in range(3):
            self.ibus("engine", name)
            if poll(3, lambda: self.ibus("engine") == (0, name)):
                self.engine_name = name
                return True
        return False

    def switch(self, on):
        """Turns the conversion on or off with the engine's own key (sent to the focused window,
        which must take the input method)."""
        if self.states.get(self.engine_name, False) != on:
            self.dt.key("Zenkaku_Hankaku")
            self.states[self.engine_name] = on
        return True

    def forget(self):
        """The last switch was lost: the conversion is off."""
        self.states[self.engine_name] = False

    def state(self):
        return "%s, conversion %s" % (self.engine_name, "on" if self.states.get(self.engine_name) else "off")

    # fcitx5's input contexts have no counterpart to wait for here.
    def await_focus(self, program, known=None, want=None, seconds=3):
        return None

    def ids(self):
        return set()
