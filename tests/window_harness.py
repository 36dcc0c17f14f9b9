"""Starts the desktop program under Xvfb through WebKitWebDriver and drives it
with plain W3C WebDriver HTTP calls. Shared by the window tests and the window
benchmark. Python standard library only.

Everything started here (Xvfb, the driver, the program and WebKit's helper
processes, which share the driver's process group) is stopped on every path
when the `with` block ends, and the temporary folders are removed.
"""
import contextlib
import fcntl
import json
import os
import signal
import socket
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib


class WebDriverError(Exception):
    pass


def wait_for(probe, timeout, interval=0.1):
    """Returns the first truthy result of probe() within `timeout` seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = probe()
            if result:
                return result
        except (WebDriverError, OSError, KeyError, StopIteration):
            pass
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def process_group_members(pgid):
    """(pid, executable path) of every live process in the group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[2]) == pgid and fields[0] != "Z":
                members.append((int(entry), os.readlink(f"/proc/{entry}/exe")))
        except (OSError, IndexError, ValueError):
            continue
    return members


def bring_up_loopback():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, b""))


def isolate_network():
    """Re-runs the calling script in a private network namespace when the machine
    allows it (root and `unshare`), so the program's fixed ports never meet
    another copy of it on this machine."""
    if os.environ.get("DAGAMORA_E2E_ISOLATED"):
        bring_up_loopback()
        return
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        print("note: no private network namespace here; using the machine's loopback", flush=True)
        return
    os.environ["DAGAMORA_E2E_ISOLATED"] = "1"
    os.execvp("unshare", ["unshare", "-n", "--", sys.executable, *sys.argv])



class Window:
    def __init__(self, binary):
        self.binary = binary
        self.root = tempfile.mkdtemp(prefix="dagamora-window-")
        self.work = os.path.join(self.root, "work")
        self.session = None
        self.xvfb = None
        self.driver = None

    @classmethod
    @contextlib.contextmanager
    def launch(cls, binary):
        window = cls(binary)
        # ctest ends a test that runs too long with SIGTERM; turn it into an
        # exception so that the cleanup below still runs.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
        try:
            window._start()
            yield window
        finally:
            window._stop()

    # --- start and stop -------------------------------------------------

    def _start(self):
        home = os.path.join(self.root, "home")
        for folder in (self.work, home):
            os.makedirs(folder)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home, "runtime"), NO_AT_BRIDGE="1")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)

        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1920x1080x24",
             "-fbdir", self.root],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            display = displayfd.readline().strip()
        if not display:
            raise WebDriverError("Xvfb did not start")
        env["DISPLAY"] = ":" + display

        self.port = free_port()
        self.driver_log = open(os.path.join(self.root, "driver.log"), "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], cwd=self.work, env=env,
                                       stdout=self.driver_log, stderr=subprocess.STDOUT, start_new_session=True)
        self.env = env
        if not wait_for(lambda: self._request("GET", "/status").get("ready") is not None, 15):
            raise WebDriverError("WebKitWebDriver did not answer")
        self.new_session()

    def _stop(self):
        # Cleanup runs to the end even when SIGTERM arrives meanwhile.
        previous = signal.signal(signal.SIGTERM, signal.SIG_IGN)
        try:
            self._stop_all()
        finally:
            signal.signal(signal.SIGTERM, previous)

    def _stop_all(self):
        if self.session:
            with contextlib.suppress(Exception):
                self._request("DELETE", f"/session/{self.session}", timeout=10)
        for process in (self.driver, self.xvfb):
            if process is None:
                continue
            for sig in (signal.SIGTERM, signal.SIGKILL):
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, sig)
                try:
                    process.wait(timeout=5)
                    break
                except subprocess.TimeoutExpired:
                    continue
            # The program and WebKit's helpers live on in the group after the driver.
            if wait_for(lambda: not process_group_members(process.pid), 5) is None:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, signal.SIGKILL)
        if self.driver is not None:
            self.driver_log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def new_session(self):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.binary, "args": []}}}}
        answer = self._request("POST", "/session", capabilities, timeout=60)
        self.session = answer["sessionId"]
        self.wait_ready()

    def restart(self):
        """Ends the program through WebDriver and starts it again in the same folders."""
        before = self.program_pid()
        self._request("DELETE", f"/session/{self.session}", timeout=30)
        self.session = None
        if wait_for(lambda: before is None or not os.path.exists(f"/proc/{before}"), 15) is None:
            raise WebDriverError("the program did not end with its session")
        self.new_session()

    def screen_png(self, x, y, width, height):
        """PNG of a part of the virtual screen, read from Xvfb's frame buffer file
        (what a user would see, independent of WebKit's own snapshot path)."""
        with open(os.path.join(self.root, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header = struct.unpack(">25I", data[:100])
        header_size, byte_order, bits_per_pixel, bytes_per_line, ncolors = (
            header[0], header[7], header[11], header[12], header[19])
        if bits_per_pixel != 32:
            raise WebDriverError(f"unexpected frame buffer format: {bits_per_pixel} bits per pixel")
        pixels = data[header_size + 12 * ncolors:]
        order = "<" if byte_order == 0 else ">"
        rows = []
        for row in range(y, y + height):
            start = row * bytes_per_line + 4 * x
            words = struct.unpack(f"{order}{width}I", pixels[start:start + 4 * width])
            rows.append(b"\0" + b"".join(struct.pack(">I", w)[1:] for w in words))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))

    # --- processes ------------------------------------------------------

    def program_pid(self):
        return next((pid for pid, exe in process_group_members(self.driver.pid) if exe == self.binary), None)

    def program_processes(self):
        """pid of the program and of every WebKit helper it started."""
        return [pid for pid, exe in process_group_members(self.driver.pid)
                if exe == self.binary or os.path.basename(exe).startswith("WebKit") and
                "WebDriver" not in exe]

    # --- WebDriver ------------------------------------------------------

    def _request(self, method, path, body=None, timeout=40):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                answer = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            raise WebDriverError(f"{method} {path}: {error.code} {error.read()[:500]!r}") from None
        return answer.get("value") if isinstance(answer, dict) else answer

    def _session_request(self, method, path, body=None, timeout=40):
        return self._request(method, f"/session/{self.session}{path}", body, timeout)

    def execute(self, script, args=None):
        return self._session_request("POST", "/execute/sync", {"script": script, "args": args or []})

    def execute_async(self, script, args=None):
        return self._session_request("POST", "/execute/async", {"script": script, "args": args or []})

    def wait_ready(self, timeout=30):
        ready = "return document.readyState === 'complete' && typeof window.go === 'object';"
        if not wait_for(lambda: self.execute(ready), timeout):
            raise WebDriverError("the page did not become ready")

    def origin(self):
        return self.execute("return location.origin;")

    def current_url(self):
        return self._session_request("GET", "/url")

    def handles(self):
        return self._session_request("GET", "/window/handles")

    def rect(self):
        return self._session_request("GET", "/window/rect")

    # --- the page, driven as a user would -------------------------------

    def find(self, css, timeout=20):
        """The WebDriver id of the first element matching `css`, once there is one."""
        found = wait_for(lambda: self._session_request(
            "POST", "/element", {"using": "css selector", "value": css}), timeout)
        if not found:
            raise WebDriverError(f"no element matches {css!r}")
        return found[ELEMENT]

    def type_into(self, css, text):
        """Focuses the element and types `text` (WebDriver key codes allowed)."""
        self._session_request("POST", f"/element/{self.find(css)}/value", {"text": text})

    def fill(self, css, text):
        """Empties the field (WebDriver's clear, which fires input and change) and types `text`."""
        element = self.find(css)
        self._session_request("POST", f"/element/{element}/clear", {})
        self._session_request("POST", f"/element/{element}/value", {"text": text})

    def press(self, *keys):
        """Presses `keys` together, as a chord: down in order, up in reverse."""
        actions = [{"type": "keyDown", "value": k} for k in keys]
        actions += [{"type": "keyUp", "value": k} for k in reversed(keys)]
        self._session_request("POST", "/actions", {"actions": [{"type": "key", "id": "keys", "actions": actions}]})

    def click_button(self, text, timeout=20):
        """Clicks the first enabled button whose text contains `text`."""
        script = """const b = [...document.querySelectorAll('button')]
          .find(b => b.textContent.includes(arguments[0]) && !b.disabled);
          if (b) b.click(); return !!b;"""
        if not wait_for(lambda: self.execute(script, [text]), timeout):
            raise WebDriverError(f"no button {text!r}")

    def wait_for_text(self, text, timeout=20):
        if not wait_for(lambda: text in self.execute("return document.body.innerText;"), timeout):
            raise WebDriverError(f"the page never showed {text!r}")


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
# WebDriver's codes for keys that type no character.
KEY = {"Enter": "\ue007", "Escape": "\ue00c", "Control": "\ue009", "F9": "\ue039", "F10": "\ue03a"}

