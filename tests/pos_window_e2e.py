#!/usr/bin/env python3
"""End-to-end test of the cashier's screen inside the program's window: the
real program under Xvfb (tests/window_harness.py), its page talking to the
real cloud service (started with its demo store), its printouts going to a
private CUPS scheduler whose raw queue captures the bytes
(tests/capture_cupsd.py).

Usage: pos_window_e2e.py PROGRAM CLOUD CUPS_CAPTURE

Two shifts of the demo store's cashier, driven from the keyboard and the
screen's buttons: the first with the host's shift slips switched off (open,
one cash sale whose receipt goes through the bound PrintReceiptThermal and
opens the drawer, close), the second with them on (open and close slips).
The queue's jobs, in order, show what printed and what did not.

Needs root (the scheduler runs its backend as lp); when it can, the test runs
in a network namespace of its own.
"""
import contextlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from capture_cupsd import CaptureCupsd, CaptureError  # noqa: E402
from support.check import check, run, summary  # noqa: E402
from window_harness import KEY, Window, WebDriverError, free_port, isolate_network, wait_for  # noqa: E402

QUEUE = "POS58_Thermal"  # auto-detected as the receipt printer by its name
STORE = "toko-demo"
BARCODE, PRODUCT = "8998866200301", b"Air Mineral 600ml"  # one of the demo store's products
INITIALISE, FEED_AND_CUT = b"\x1b@", b"\x1dVB\x00"
DRAWER_PULSE = b"\x1b\x70\x00\x19\xfa"


# --- the cloud service --------------------------------------------------------

@contextlib.contextmanager
def cloud_service(binary, folder, web_dir=None):
    """The service with its demo store on a free loopback port (serving the
    built page from `web_dir` when given); yields its origin."""
    port = free_port()
    log = open(os.path.join(folder, "cloud.log"), "wb")
    web = ["--web-dir", web_dir] if web_dir else []
    process = subprocess.Popen(
        [binary, "--listen", f"127.0.0.1:{port}", "--database", f"sqlite:{folder}/cloud.db",
         "--data-dir", folder, "--demo", *web], stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    origin = f"http://127.0.0.1:{port}"
    try:
        if not wait_for(lambda: urllib.request.urlopen(origin + "/api/health", timeout=2).status == 200, 30):
            raise CaptureError("the cloud service did not start")
        yield origin
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        log.close()


def demo_password(folder, role):
    with open(os.path.join(folder, "initial-passwords.txt")) as f:
        return re.search(rf"^{role}: (\S+)$", f.read(), re.M).group(1)


def cloud_call(origin, method, path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = f"Bearer {token}"
    request = urllib.request.Request(origin + "/api" + path, method=method, headers=headers,
                                     data=None if body is None else json.dumps(body).encode())
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.loads(response.read())


# --- the window ---------------------------------------------------------------

def open_till(window, origin, sign_in):
    """The page on /pos, signed in as the cashier, its cloud calls going to `origin`;
    alerts and questions are recorded (a shown one would stop the WebDriver session)."""
    window.execute("""const [api, signIn] = arguments;
      localStorage.setItem('api_url', api);
      localStorage.setItem('auth_token', signIn.access_token);
      localStorage.setItem('user', JSON.stringify(signIn.user));
      localStorage.setItem('tenant', JSON.stringify(signIn.tenant));
      localStorage.setItem('store_id', signIn.tenant.slug);
      location.href = '/pos';""", [origin, sign_in])
    window.wait_ready()
    window.execute("""window.__alerts = [];
      window.alert = (text) => window.__alerts.push(String(text));
      window.confirm = (text) => { window.__alerts.push(String(text)); return true; };""")


def switch_slips(window, on):
    answer = window.execute_async("""const [on, done] = arguments;
      const api = window.go.api.API;
      api.GetSettings().then(s => api.UpdateSettings({...s, print_session_slip: on}))
        .then(() => api.GetSettings()).then(s => done(s.print_session_slip), e => done('rejected: ' + e));""", [on])
    check(f"the host's shift slips are switched {'on' if on else 'off'}", answer is on, answer)


def open_shift(window):
    """Opens a shift from the blocker with one 100,000 note."""
    window.wait_for_text("POS System - Standby")
    window.click_button("Buka Sesi Sekarang")
    window.wait_for_text("Input rincian modal awal di laci kasir")
    window.type_into("#denom-0", "1")
    window.click_button("Buka Sesi (Cetak Slip)")
    window.wait_for_text("POS System - Aktif")
    # The dialog stays (and keeps the keys) until the shift's figures are read again.
    gone = "return !document.body.innerText.includes('Input rincian modal awal di laci kasir');"
    if not wait_for(lambda: window.execute(gone), 20):
        raise WebDriverError("the open-shift dialog stayed")


def sell_for_cash(window):
    """Scans the product and sells it with F9; returns the total the screen showed."""
    window.type_into("[data-testid=search]", BARCODE + KEY["Enter"])
    in_cart = "return document.querySelectorAll('[data-testid=cart] tbody tr td').length > 1;"
    if not wait_for(lambda: window.execute(in_cart), 20):
        raise WebDriverError("the scanned product never reached the cart")
    total = window.execute("""return [...document.querySelectorAll('[data-testid=summary] .row')]
      .map(r => r.innerText.replace(/\\s+/g, ' ').trim()).find(t => t.startsWith('TOTAL AKHIR'));""")
    window.press(KEY["F9"])
    window.find("[data-testid=receipt]")
    window.press(KEY["Escape"])
    return int(re.sub(r"\D", "", total))


def close_shift(window, counts):
    """Ctrl+L, counts {input id: count}, then the close button."""
    window.press(KEY["Control"], "l")
    window.wait_for_text("Hitung rincian fisik uang di laci untuk rekonsiliasi")
    for field, count in counts.items():
        window.type_into(field, str(count))
    window.click_button("Tutup Sesi (Setor ke Brankas)")
    window.wait_for_text("POS System - Standby")


def check_slip(label, job, heading, lines):
    data = job["bytes"]
    check(f"{label}: printed as {heading}", heading.encode() in data and data.startswith(INITIALISE)
          and data.endswith(FEED_AND_CUT), data[:200])
    missing = [line for line in lines if line.encode() not in data]
    check(f"{label}: its lines are on it", not missing, (missing, data))


def test_till(window, cups, origin, folder):
    sign_in = cloud_call(origin, "POST", "/login",
                         {"store_id": STORE, "username": "kasir", "password": demo_password(folder, "kasir")})
    open_till(window, origin, sign_in)
    switch_slips(window, False)
    first = cups.newest(QUEUE)

    # Shift 1, no slips: the first job is the sale's receipt, the second the drawer.
    open_shift(window)
    total = sell_for_cash(window)
    receipt = cups.wait_for_new_job(QUEUE, first)
    data = receipt["bytes"]
    check("no open slip: the first job is the receipt", receipt["title"] == "Receipt", receipt["title"])
    check("the receipt is ESC/POS from reset to cut", data.startswith(INITIALISE) and data.endswith(FEED_AND_CUT),
          data[:8] + b"..." + data[-8:])
    check("the receipt shows the product and the screen's total",
          PRODUCT in data and re.search(rb"TOTAL:\s+Rp\s+" + str(total).encode() + rb"\b", data) is not None,
          (total, data))
    drawer = cups.wait_for_new_job(QUEUE, first + 1)
    check("the cash sale opens the drawer with the five pulse bytes",
          drawer["title"] == "KickDrawer" and drawer["bytes"] == DRAWER_PULSE, drawer)
    close_shift(window, {"#denom-0": 1, "#denom-4": 1})

    # Shift 2, slips on: the next job is its open slip, so shift 1's close printed none.
    switch_slips(window, True)
    open_shift(window)
    opened = cups.wait_for_new_job(QUEUE, first + 2)
    check_slip("open slip", opened, "BUKA SESI KASIR", ["Rp 100000 x 1 = 100000"])
    close_shift(window, {"#denom-0": 1, "#denom-6": 2})
    closed = cups.wait_for_new_job(QUEUE, first + 3)
    check_slip("close slip", closed, "TUTUP SESI KASIR",
               ["Selisih", "Rp 100000 x 1 = 100000", "Rp 1000 x 2 = 2000"])
    check("four jobs in all, none left in the queue",
          cups.newest(QUEUE) == first + 4 and cups.active(QUEUE) == 0, (cups.newest(QUEUE) - first, cups.active(QUEUE)))

    # The service holds the sale the window printed, and both shifts are closed.
    admin = cloud_call(origin, "POST", "/login",
                       {"store_id": STORE, "username": "admin", "password": demo_password(folder, "admin")})
    orders = cloud_call(origin, "GET", "/orders", token=admin["access_token"])
    check("the service stored the one cash sale",
          len(orders) == 1 and float(orders[0]["final_amount"]) == total and orders[0]["payment_method"] == "Cash",
          orders)
    sessions = cloud_call(origin, "GET", "/sessions", token=admin["access_token"])
    check("both shifts are closed", len(sessions) == 2 and all(s["status"] == "CLOSED" for s in sessions), sessions)
    alerts = window.execute("return window.__alerts;")
    check("the page showed no alert", alerts == [], alerts)


def main():
    binary, cloud, tool = (os.path.abspath(a) for a in sys.argv[1:4])
    isolate_network()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    with tempfile.TemporaryDirectory(prefix="dagamora-pos-window-") as folder:
        with CaptureCupsd.start(tool, [QUEUE]) as cups, cloud_service(cloud, folder) as origin:
            os.environ["CUPS_SERVER"] = cups.server
            os.environ["TZ"] = "UTC"
            with Window.launch(binary) as window:
                test_till(window, cups, origin, folder)
    return summary()


if __name__ == "__main__":
    run(main, (WebDriverError, CaptureError, subprocess.TimeoutExpired, OSError))
