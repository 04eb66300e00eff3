"""Drives the real program in a private X session, as a person would.

One Session per test module: an Xvfb server that picks its own display, a
window manager and a private session bus (for AT-SPI). One Editor per test:
the program started with its own HOME, windir, working directory and
runtime directory, ended by PID.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.environ.get("VELL_PROGRAM", os.path.join(ROOT, "build", "vell-editor"))
STEP_TIMEOUT = 15.0

# French letters get keys of their own: xdotool's on-the-fly keymap changes
# lose or garble them.
FRENCH_KEYSYMS = {
    "é": "eacute", "è": "egrave", "à": "agrave", "ç": "ccedilla", "ù": "ugrave",
    "ê": "ecircumflex", "â": "acircumflex", "ô": "ocircumflex", "î": "icircumflex",
    "É": "Eacute", "œ": "oe", "Œ": "OE", "€": "EuroSign", "ë": "ediaeresis", "ï": "idiaeresis",
}
FIRST_SPARE_KEYCODE = 200

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>UnderMouse</policy></placement>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


def wait_until(predicate, timeout=STEP_TIMEOUT, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the program may still be starting
            last_error = error
        time.sleep(interval)
    raise AssertionError("timed out waiting for %s (last error: %r)" % (what, last_error))


class Session:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vell-e2e-")
        self.processes = []
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()
        os.environ["DISPLAY"] = self.display

        bus = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            capture_output=True, text=True, check=True, timeout=STEP_TIMEOUT)
        address, pid = bus.stdout.split()[:2]
        self.bus_pid = int(pid)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address

        rc = os.path.join(self.dir, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        # Now and then the window manager gives up at once, silently, with
        # status 1: start it again.
        for attempt in range(3):
            wm = subprocess.Popen(["openbox", "--config-file", rc], stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(self.dir, "openbox.log"), "a"))
            self.processes.append(wm)
            try:
                # The window manager is up once it names itself on the root window.
                wait_until(lambda: wm.poll() is None and "window id" in subprocess.run(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout,
                    timeout=STEP_TIMEOUT if attempt == 2 else 5, what="the window manager")
                break
            except AssertionError:
                if attempt == 2 or wm.poll() is None:
                    raise
        # After the window manager: keys mapped before it starts lose a press
        # now and then.
        self._map_french_keys()

    def _map_french_keys(self):
        # Keycodes that carry nothing: others (the multimedia range) may keep
        # actions of their own that swallow a press now and then.
        table = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, check=True).stdout
        free = [int(line.split()[1]) for line in table.splitlines()
                if line.startswith("keycode") and line.split("=")[1].strip() == "" and int(line.split()[1]) > 8]
        if len(free) < len(FRENCH_KEYSYMS):
            free += range(FIRST_SPARE_KEYCODE, FIRST_SPARE_KEYCODE + len(FRENCH_KEYSYMS))
        expressions = []
        for keycode, keysym in zip(free, FRENCH_KEYSYMS.values()):
            expressions += ["-e", "keycode %d = %s" % (keycode, keysym)]
        subprocess.run(["xmodmap"] + expressions, check=True, timeout=STEP_TIMEOUT)

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except (OSError, AttributeError):
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


_x11 = None


def send_close_request(window_id):
    """What a close-box click sends: a WM_DELETE_WINDOW client message."""
    global _x11
    if _x11 is None:
        _x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        _x11.XOpenDisplay.restype = ctypes.c_void_p
        _x11.XInternAtom.restype = ctypes.c_ulong
        _x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        _x11.XFlush.argtypes = [ctypes.c_void_p]
        _x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = _x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window_id
    event.client.message_type = _x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = _x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    _x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    _x11.XFlush(display)
    _x11.XCloseDisplay(display)


def xdotool(*args, check=True):
    try:
        result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                                timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError("xdotool %s did not finish" % " ".join(map(str, args)))
    if check and result.returncode != 0:
        raise AssertionError("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr))
    return result.stdout.strip()


class Editor:
    """One run of the real program."""

    def __init__(self, session, args=(), settings=None, windir=True, address_space=None, after=None):
        """`after`: an earlier run whose home, folders and files this one
        takes over, as the user's next start."""
        self.session = session
        self.dir = after.dir if after else tempfile.mkdtemp(prefix="case-", dir=session.dir)
        self.home = os.path.join(self.dir, "home")
        self.windir = os.path.join(self.dir, "windir")
        self.cwd = os.path.join(self.dir, "work")
        self.runtime = os.path.join(self.dir, "run")
        if not after:
            for d in (self.home, self.windir, self.cwd, self.runtime):
                os.makedirs(d)
            os.chmod(self.runtime, 0o700)
        self.args = list(args)
        self.use_windir = windir
        # Bytes of address space the program may map, as `ulimit -v` sets it.
        self.address_space = address_space
        if settings is not None:
            with open(self.settings_path, "wb") as f:
                f.write(settings)
        self.process = None
        self._app = None

    @property
    def settings_path(self):
        return os.path.join(self.windir, "VellEdit.INI")

    def path(self, name):
        return os.path.join(self.cwd, name)

    @property
    def journal_dir(self):
        return os.path.join(self.home, ".local", "state", "vell-editor")

    def journals(self):
        """The journals of unsaved text in this home's state folder."""
        try:
            names = os.listdir(self.journal_dir)
        except FileNotFoundError:
            return []
        return sorted(os.path.join(self.journal_dir, n) for n in names if n.endswith(".journal"))

    def start(self, answer=None, notice=None, ready_timeout=STEP_TIMEOUT):
        """Starts the program. `answer`: the keys that answer the start's
        question about unsaved text found ("alt+o", "alt+n", "Escape"),
        which must come; without it, none must. `notice`: the text of a box
        that must come first instead (a text that cannot be given back),
        closed with Return. `ready_timeout`: how long the start's load may
        take."""
        self.start_program()
        if notice is not None:
            title, labels = self.message_box(timeout=60)
            if notice not in labels:
                raise AssertionError("not the notice: %r %r" % (title, labels))
            self.activate(self.wait_window("^Vell Editor$"))
            self.key("Return")
            wait_until(lambda: not self.find_all("alert"), timeout=60, what="the notice to close")
        if answer is not None:
            # Asked before the main window shows.
            title, labels = self.message_box(timeout=60)
            if "Un texte non enregistré a été retrouvé. Le récupérer ?" not in labels:
                raise AssertionError("not the start's question: %r %r" % (title, labels))
            self.activate(self.wait_window("^Vell Editor$"))
            self.key(answer)
            wait_until(lambda: not self.find_all("alert"), timeout=60, what="the question to close")
        self.window = int(wait_until(self._main_window, timeout=60, what="the main window"))
        self.activate()
        wait_until(lambda: self.text_area().getState().contains(__import__("pyatspi").STATE_FOCUSED),
                   timeout=ready_timeout, what="focus in the text area")
        return self

    def start_program(self):
        """Only starts the program, waiting for nothing."""
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        })
        env.pop("QT_SCALE_FACTOR", None)
        if self.use_windir:
            env["windir"] = self.windir
        else:
            env.pop("windir", None)
        self.log = open(os.path.join(self.dir, "program.log"), "w")
        limit = None
        if self.address_space is not None:
            import resource

            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (self.address_space, resource.RLIM_INFINITY))
        self.process = subprocess.Popen([PROGRAM] + self.args, env=env, cwd=self.cwd,
                                        stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=limit)
        return self

    def _main_window(self):
        out = xdotool("search", "--all", "--onlyvisible", "--pid", self.process.pid, "--name", "^Vell Editor", check=False)
        return out.splitlines()[0] if out else None

    def windows(self, name_regex):
        out = xdotool("search", "--all", "--onlyvisible", "--pid", self.process.pid, "--name", name_regex, check=False)
        return [int(w) for w in out.splitlines()]

    def wait_window(self, name_regex, timeout=STEP_TIMEOUT):
        return wait_until(lambda: (self.windows(name_regex) or [None])[0], timeout, what="window " + name_regex)

    def activate(self, window=None):
        """Makes the window the active one, with the keyboard focus; fails if it does not get them."""
        window = int(window or self.window)
        xdotool("windowactivate", "--sync", window)
        xdotool("windowfocus", "--sync", window)
        wait_until(lambda: int(xdotool("getactivewindow")) == window and int(xdotool("getwindowfocus")) == window,
                   what="window %d active with the keyboard focus" % window)

    @staticmethod
    def wait_focus(node, what=None):
        """Waits until the accessible node has the keyboard focus: keys typed before it would go elsewhere."""
        import pyatspi
        wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), what=what or "focus in %r" % node.name)

    def caption(self):
        return xdotool("getwindowname", self.window)

    def key(self, *keys):
        for k in keys:
            xdotool("key", "--clearmodifiers", "--delay", 30, k)

    def type(self, text):
        """Types text; newlines become Return presses, French letters their own keys."""
        chunk = ""
        for ch in text:
            if ch == "\n" or ch in FRENCH_KEYSYMS:
                if chunk:
                    xdotool("type", "--delay", 20, chunk)
                    chunk = ""
                xdotool("key", "--delay", 20, "Return" if ch == "\n" else FRENCH_KEYSYMS[ch])
            else:
                chunk += ch
        if chunk:
            xdotool("type", "--delay", 20, chunk)

    def click(self, x, y, window=None, button=1):
        """Clicks at (x, y) pixels inside a window (the main window by default)."""
        window = window or self.window
        xdotool("mousemove", "--window", window, x, y)
        xdotool("click", button)

    def close_request(self, window=None):
        send_close_request(window or self.window)

    def screenshot(self, path, window=None):
        target = str(window) if window else "root"
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        # A window just mapped may not be drawable yet.
        wait_until(lambda: subprocess.run(["import", "-window", target, path], capture_output=True,
                                          timeout=STEP_TIMEOUT).returncode == 0, what="a screenshot")

    def clipboard(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                              timeout=STEP_TIMEOUT).stdout.decode("utf-8")

    def wait_exit(self, timeout=STEP_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(5)
        if self.process:
            self.log.close()

    # AT-SPI ---------------------------------------------------------------

    def app(self):
        import pyatspi  # after the session bus address is set

        def find():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            return None

        if self._app is None:
            self._app = wait_until(find, what="the program on the accessibility bus")
        return self._app

    def find(self, role=None, name=None, root=None, timeout=STEP_TIMEOUT):
        import pyatspi

        role_id = getattr(pyatspi, "ROLE_" + role.upper().replace(" ", "_")) if role else None

        def match(node):
            return node is not None and (role_id is None or node.getRole() == role_id) and \
                (name is None or node.name == name)

        return wait_until(lambda: pyatspi.findDescendant(root or self.app(), match), timeout,
                          what="accessible %s %r" % (role, name))

    def find_all(self, role, root=None):
        import pyatspi
        role_id = getattr(pyatspi, "ROLE_" + role.upper().replace(" ", "_"))
        return pyatspi.findAllDescendants(root or self.app(), lambda n: n is not None and n.getRole() == role_id)

    @staticmethod
    def enabled(node):
        import pyatspi
        return node.getState().contains(pyatspi.STATE_ENABLED)

    def menu_item(self, name):
        return self.find("menu item", name)

    def text_area(self):
        return self.find("text", "Texte du document")

    def text(self):
        node = self.text_area()
        t = node.queryText()
        return t.getText(0, t.characterCount)

    def selection(self):
        t = self.text_area().queryText()
        if t.getNSelections() == 0:
            caret = t.caretOffset
            return caret, caret
        return tuple(t.getSelection(0))

    def message_box(self, timeout=STEP_TIMEOUT):
        """The text and title of the message box on screen."""
        node = self.find("alert", None, timeout=timeout)
        labels = [l.name for l in self.find_all("label", node)]
        return node.name, labels


class EditorTestCase(unittest.TestCase):
    """Starts a Session for the class and gives each test its own Editor."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session()
        cls.session.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.editors = []

    def tearDown(self):
        for editor in self.editors:
            editor.stop()

    def editor(self, *args, **kwargs):
        e = Editor(self.session, *args, **kwargs)
        self.editors.append(e)
        return e

    def choose_in_dialog(self, e, title, name):
        """Types a file name into the open or save dialog and accepts it."""
        dialog = e.wait_window("^%s$" % title)
        e.activate(dialog)
        e.key("ctrl+a")
        e.type(name)
        e.key("Return")
        wait_until(lambda: not e.windows("^%s$" % title), what="the %s dialog to close" % title)

    def open_menu_item(self, editor, menu_keys, item_name):
        """Opens a menu by its access key and chooses an item by its name through AT-SPI."""
        editor.key(menu_keys)
        item = editor.menu_item(item_name)
        item.queryAction().doAction(0)


def main():
    unittest.main(verbosity=2)
