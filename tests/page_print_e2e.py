#!/usr/bin/env python3
"""End-to-end tests of the page's receipt printing against the running
program: the real program under Xvfb (tests/window_harness.py) in a
temporary working folder, its printouts going to a private CUPS scheduler
whose raw queue, named like a thermal printer, captures the bytes
(tests/capture_cupsd.py).

Usage: page_print_e2e.py bridge|window PROGRAM CUPS_CAPTURE

bridge  The built page in Debian's Chromium (frontend/e2e/host/
        bridge-print.test.ts) prints a sale through the program's print bridge
        with the print method "desktop" and the bridge token, read from the
        program's database, in browser storage; a wrong token prints nothing.
        The captured bytes must equal the receipt the program composes for the
        same sale printed through its bound method inside its window.
window  Inside the program's window the page is on the desktop host and every
        receipt goes through the bound PrintReceiptThermal, whatever print
        method browser storage holds, without any request to the bridge.

The page's dispatch is bundled from frontend/src (frontend/e2e/host/
printing.vite.config.ts) and added to the page, as no screen of the built
page prints yet. Needs root (the scheduler runs its backend as lp); when it
can, the test runs in a network namespace of its own, so the program's fixed
ports never meet another copy of it.
"""
import contextlib
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from capture_cupsd import CaptureCupsd, CaptureError  # noqa: E402
from support.check import check, run, summary  # noqa: E402
from window_harness import Window, WebDriverError, isolate_network, process_group_members, wait_for  # noqa: E402

FRONTEND = os.path.join(os.path.dirname(HERE), "frontend")
QUEUE = "POS58_Thermal"  # auto-detected as the receipt printer by its name

# A sale as a screen hands it to printing, with decimal texts as the cloud
# service stores them and one line without its own total.
SALE = {
    "id": "c-991", "user_id": 7, "user_name": "kasir1", "payment_method": "cash",
    "date": "2025-01-31T10:00:00Z",
    "items": [
        {"product_id": 3, "product_name": "Kopi Susu Gula Aren", "quantity": 2, "price": "12500.00"},
        {"product_id": 9, "product_name": "Roti Bakar Cokelat", "quantity": 1, "price": 18000, "total": 18000},
    ],
    "total_amount": "43000.00", "tax_amount": 0, "discount": 3000, "final_amount": 40000,
    "amount_paid": 50000, "change_amount": "10000",
}
# What the receipt must show for SALE (the rest is compared with the
# program's own composition).
SALE_LINES = [b"Kasir: 7", b"Kopi Susu Gula Aren", b"2 x 12500", b"      25000", b"Roti Bakar Cokelat",
              b"Subtotal:  Rp      43000", b"Diskon:    Rp       3000", b"TOTAL:     Rp      40000",
              b"Bayar:     Rp      50000", b"Kembali:   Rp      10000"]
INITIALISE, FEED_AND_CUT = b"\x1b@", b"\x1dVB\x00"

def run_in_frontend(tool, args, timeout, temp, env=None):
    """Runs a tool of frontend/node_modules in a process group of its own and
    returns its exit code; on every path the group is gone afterwards (a
    SIGTERM first, on which Playwright closes the Chromium it started in a
    group of its own; vitest itself may wait for its workers, hence the
    SIGKILL after a few seconds). Its temporary files (Chromium's profile)
    go to `temp`, which the caller removes."""
    os.makedirs(temp, exist_ok=True)
    env = dict(env or os.environ, TMPDIR=temp)
    process = subprocess.Popen([os.path.join(FRONTEND, "node_modules", ".bin", tool), *args], cwd=FRONTEND,
                               env=env, stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        return process.wait(timeout=timeout)
    finally:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, sig)
            if wait_for(lambda: not process_group_members(process.pid), 5):
                break
        with contextlib.suppress(subprocess.TimeoutExpired):
            process.wait(timeout=5)


# --- the page's dispatch ----------------------------------------------------

def build_printing_bundle(folder):
    code = run_in_frontend("vite", ["build", "--config", "e2e/host/printing.vite.config.ts", "--outDir",
                                    os.path.join(folder, "bundle")], timeout=120, temp=os.path.join(folder, "tmp"))
    if code != 0:
        raise SystemExit(f"FAIL  building the page's dispatch failed ({code})")
    return os.path.join(folder, "bundle", "printing.js")


def load_printing(window, bundle):
    """Adds the dispatch to the window's page as window.DagamoraPrinting, and
    records alerts instead of showing them (a WebDriver session would stop at
    a shown one)."""
    with open(bundle) as f:
        script = f.read()
    return window.execute("""const script = document.createElement('script');
      script.textContent = arguments[0];
      document.head.appendChild(script);
      window.__alerts = [];
      window.alert = (text) => window.__alerts.push(String(text));
      return typeof window.DagamoraPrinting;""", [script]) == "object"


def print_in_window(window, stored_method):
    """Stores `stored_method` as print_method (None: removed), prints SALE
    through the page's dispatch inside the window and reports what the page
    saw, including every request it sent meanwhile."""
    return window.execute_async("""const [method, sale, done] = arguments;
      if (method === null) localStorage.removeItem('print_method');
      else localStorage.setItem('print_method', method);
      const requests = [];
      const open = XMLHttpRequest.prototype.open, fetch = window.fetch;
      XMLHttpRequest.prototype.open = function (verb, url, ...rest) {
        requests.push(String(url)); return open.call(this, verb, url, ...rest); };
      window.fetch = (input, ...rest) => { requests.push(String(input)); return fetch(input, ...rest); };
      const p = window.DagamoraPrinting;
      const seen = {host: p.isDesktopHost(), method: p.currentPrintMethod(), url: location.href};
      const finish = (printed, failure) => {
        XMLHttpRequest.prototype.open = open; window.fetch = fetch;
        done({...seen, printed, failure, requests, alerts: window.__alerts.splice(0),
              urlAfter: location.href});
      };
      p.printReceipt(sale).then(v => finish(v, null), e => finish(false, String(e && e.message || e)));""",
                                 [stored_method, SALE])


# --- the receipt ------------------------------------------------------------

def receipt_times(start, end):
    """The time texts a receipt printed between `start` and `end` (epoch
    seconds) can show: the program runs in UTC and prints minutes."""
    minute = int(start) // 60 * 60
    texts = []
    while minute <= end:
        texts.append(time.strftime("%d/%m/%y %H:%M", time.gmtime(minute)).encode())
        minute += 60
    return texts


def without_time(data, start, end):
    """`data` with its one receipt time (which must lie in [start, end])
    replaced by a placeholder; None when no such time is found."""
    found = [t for t in receipt_times(start, end) if b"  " + t + b"\n" in data]
    if len(found) != 1:
        return None
    return data.replace(b"  " + found[0] + b"\n", b"  <time>\n", 1)


def check_receipt(name, job, start, end):
    """Checks that a captured job is the receipt of SALE; returns its bytes
    without the time, or None."""
    data = job["bytes"]
    check(f"{name}: the job is titled Receipt", job["title"] == "Receipt" and job["backend_title"] == "Receipt",
          (job["title"], job["backend_title"]))
    check(f"{name}: ESC/POS from reset to cut", data.startswith(INITIALISE) and data.endswith(FEED_AND_CUT),
          data[:8] + b"..." + data[-8:])
    missing = [line for line in SALE_LINES if line not in data]
    check(f"{name}: the sale's lines are on it", not missing, missing)
    plain = without_time(data, start, end)
    check(f"{name}: it shows the time it was printed", plain is not None, data[:200])
    return plain


# --- the program ------------------------------------------------------------

def stored_bridge_settings(work):
    """(bridge_token, bridge_port) of the settings row in the program's
    database; the token is empty until the program has made it."""
    path = os.path.join(work, "database", "pos.db")
    if not os.path.exists(path):
        return None
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5) as db:
        row = db.execute("SELECT bridge_token, bridge_port FROM settings ORDER BY id LIMIT 1").fetchone()
    return row if row and row[0] else None


def bridge_status(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/status", timeout=5) as response:
        return json.loads(response.read()).get("status") == "ok"


def program_environment(window):
    pid = window.program_pid()
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)


# --- the two tests ------------------------------------------------------------

def test_bridge(window, cups, bundle, folder):
    settings = wait_for(lambda: stored_bridge_settings(window.work), 30)
    if not check("the program stored a bridge token in database/pos.db", settings is not None):
        return
    token, port = settings
    check("the token is 16 characters", len(token) == 16, len(token))
    check(f"the print bridge answers on port {port}", wait_for(lambda: bridge_status(port), 30), port)

    before = cups.newest(QUEUE)
    start = time.time()
    env = dict(os.environ, DAGAMORA_PRINTING_BUNDLE=bundle, DAGAMORA_BRIDGE_PORT=str(port),
               DAGAMORA_BRIDGE_TOKEN=token, DAGAMORA_SALE=json.dumps(SALE))
    env.pop("CUPS_SERVER", None)
    code = run_in_frontend("vitest", ["run", "--config", "e2e/host/vitest.config.ts",
                                      "e2e/host/bridge-print.test.ts"], timeout=180,
                           temp=os.path.join(folder, "tmp"), env=env)
    end = time.time()
    check("Chromium: refused with a wrong token, printed with the stored one", code == 0,
          f"vitest exited with {code}")
    try:
        through_bridge = cups.wait_for_new_job(QUEUE, before)
    except CaptureError as error:
        check("the bridge's receipt reached the printer", False, error)
        return
    check("only the print with the stored token reached the printer", cups.newest(QUEUE) == before + 1,
          cups.newest(QUEUE) - before)
    bridge_bytes = check_receipt("through the bridge", through_bridge, start, end)

    # The same sale through the bound method: the bytes the program composes.
    check("the page's dispatch loads in the window", load_printing(window, bundle))
    start = time.time()
    seen = print_in_window(window, None)
    end = time.time()
    check("the window prints the same sale through the bound method", seen["printed"] is True, seen)
    bound = cups.wait_for_new_job(QUEUE, before + 1)
    bound_bytes = check_receipt("through the bound method", bound, start, end)
    check("the bridge's receipt is byte for byte the program's own (but for the minute printed)",
          bridge_bytes is not None and bridge_bytes == bound_bytes, (bridge_bytes, bound_bytes))


def test_window(window, cups, bundle, folder):
    check("the page's dispatch loads in the window", load_printing(window, bundle))
    first = None
    # None: nothing stored. "bridge" is no method the page knows.
    for stored in (None, "browser", "rawbt", "bridge", "desktop"):
        label = f"print_method {stored!r}"
        before = cups.newest(QUEUE)
        start = time.time()
        seen = print_in_window(window, stored)
        end = time.time()
        check(f"{label}: isDesktopHost() is true", seen["host"] is True, seen)
        check(f"{label}: the print method is desktop", seen["method"] == "desktop", seen)
        check(f"{label}: printReceipt resolves true, no alert", seen["printed"] is True and not seen["alerts"],
              seen)
        check(f"{label}: no request left the page (no bridge) and it stayed put",
              seen["requests"] == [] and seen["urlAfter"] == seen["url"], seen)
        try:
            job = cups.wait_for_new_job(QUEUE, before)
        except CaptureError as error:
            check(f"{label}: a receipt reached the printer", False, error)
            continue
        data = check_receipt(label, job, start, end)
        if first is None:
            first = data
        else:
            check(f"{label}: the same receipt as before", data == first, (data, first))
    check("nothing is left in the queue", cups.active(QUEUE) == 0, cups.active(QUEUE))


def main():
    mode = sys.argv[1]
    binary, tool = (os.path.abspath(a) for a in sys.argv[2:4])
    if mode not in ("bridge", "window"):
        sys.exit(f"unknown mode {mode!r}")
    isolate_network()
    # ctest ends a test that runs too long with SIGTERM: unwind, so that
    # everything started below is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    with tempfile.TemporaryDirectory(prefix="dagamora-page-print-") as folder:
        bundle = build_printing_bundle(folder)
        with CaptureCupsd.start(tool, [QUEUE]) as cups:
            # The program (started by the driver with this environment) prints
            # to the private scheduler, and its receipt times are in UTC.
            os.environ["CUPS_SERVER"] = cups.server
            os.environ["TZ"] = "UTC"
            with Window.launch(binary) as window:
                check("the program prints to the private scheduler",
                      program_environment(window).get(b"CUPS_SERVER") == cups.server.encode())
                (test_bridge if mode == "bridge" else test_window)(window, cups, bundle, folder)
    return summary()


if __name__ == "__main__":
    run(main, (WebDriverError, CaptureError, subprocess.TimeoutExpired))
