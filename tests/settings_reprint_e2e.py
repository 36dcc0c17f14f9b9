#!/usr/bin/env python3
"""End-to-end test of the settings screen inside the program's window and of
a reprint from the reports centre in a browser on the same PC: the real
program under Xvfb (tests/window_harness.py), the real cloud service with its
demo store (tests/pos_window_e2e.py), and a private CUPS scheduler whose raw
queues capture the printers' bytes (tests/capture_cupsd.py).

Usage: settings_reprint_e2e.py PROGRAM CLOUD CUPS_CAPTURE

Window  The store's administrator signs in and fills the shop's receipt
        fields and the printer's name (a queue no name rule would pick; a
        queue named like a thermal printer waits beside it and must stay
        empty). The first save meets the program's database locked by
        another writer: the cloud keeps it and the screen says the desktop
        did not. The next save, with the print bridge's token pasted on the
        printer tab, reaches the program (its GetSettings, called from the
        page), and "Tes Print" prints the test slip on the named queue.
Browser The web edition in Debian's Chromium (frontend/e2e/host/
        reports-reprint.test.ts) signs in as the same administrator, chooses
        the desktop print method on its settings screen, which brings the
        token from the cloud, and reprints a sale from the reports centre
        through the program's print bridge. Its page is on an origin the
        bridge does not trust (the service's own, which serves the page), so
        only the token lets it print. The receipt
        lands on the named queue with the shop's fields.

Needs root (the scheduler runs its backend as lp); when it can, the test runs
in a network namespace of its own, so the bridge's fixed port is free.
"""
import contextlib
import json
import os
import re
import secrets
import signal
import sqlite3
import string
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from capture_cupsd import CaptureCupsd, CaptureError  # noqa: E402
from page_print_e2e import FRONTEND, run_in_frontend  # noqa: E402
from pos_window_e2e import STORE, cloud_call, cloud_service, demo_password  # noqa: E402
from support.check import check, run, summary  # noqa: E402
from support.cloud_cluster import DENOMINATIONS  # noqa: E402
from window_harness import Window, WebDriverError, isolate_network, wait_for  # noqa: E402

QUEUE = "Kasir_Depan"     # the printer named on the settings screen
DECOY = "POS58_Thermal"   # what the program would pick by itself; must stay empty
SHOP = {
    "store_name": "Toko Uji Cetak",
    "store_phone": "0812-7000-1234",
    "store_address": "Jl. Kenanga No. 7, Bandung",
    "receipt_text": "Sampai Jumpa Lagi",
}
SAVED = "Pengaturan berhasil disimpan!"
HOST_FAILED = "Tersimpan di cloud, tetapi gagal diterapkan ke aplikasi desktop: "
TEST_PRINTED = "Tes cetak thermal berhasil. Silakan periksa printer."
TEST_SLIP_LINES = ["TEST PRINT BERHASIL", "Jika Anda melihat struk ini,", "berarti printer sudah terhubung."]
BARCODE = "8998866200318"  # a demo product: Air Mineral 1500ml
INITIALISE, FEED_AND_CUT = b"\x1b@", b"\x1dVB\x00"


# --- the window ---------------------------------------------------------------

def record_alerts(window):
    """Alerts and questions are recorded (a shown one would stop the session)."""
    window.execute("""window.__alerts = [];
      window.alert = (text) => window.__alerts.push(String(text));
      window.confirm = (text) => { window.__alerts.push(String(text)); return true; };""")


def alerts(window):
    return window.execute("return window.__alerts.splice(0);")


def sign_in(window, origin, password):
    """The sign-in form the window opens on, with the page's cloud calls going
    to `origin` (the page reads the stored address for every call)."""
    window.execute("localStorage.setItem('api_url', arguments[0]);", [origin])
    record_alerts(window)
    window.fill("input[name=store_id]", STORE)
    window.fill("input[name=username]", "admin")
    window.fill("input[name=password]", password)
    window.click_button("Sign In")
    if not wait_for(lambda: window.execute("return location.pathname;") == "/dashboard", 20):
        raise WebDriverError(f"sign-in did not reach the dashboard: {window.current_url()} {alerts(window)}")


def open_menu(window, label):
    script = """const a = [...document.querySelectorAll('a.menu-entry')]
      .find(a => a.textContent.includes(arguments[0]));
      if (a) a.click(); return !!a;"""
    if not wait_for(lambda: window.execute(script, [label]), 20):
        raise WebDriverError(f"no menu entry {label!r}")


def field_value(window, css):
    return window.execute("const e = document.querySelector(arguments[0]); return e ? e.value : null;", [css])


def choose(window, css, value):
    """Picks an option of a select: its value set and its change event fired."""
    window.execute("""const s = document.querySelector(arguments[0]);
      s.value = arguments[1]; s.dispatchEvent(new Event('change'));""", [css, value])


def host_settings(window):
    """The program's settings row, read through the page's bound GetSettings."""
    answer = window.execute_async("""const done = arguments[0];
      window.go.api.API.GetSettings().then(done, e => done('rejected: ' + e));""")
    if not isinstance(answer, dict):
        raise WebDriverError(f"GetSettings: {answer}")
    return answer


def notices(window):
    return window.execute("return [...document.querySelectorAll('.notice')].map(n => n.innerText.trim());")


@contextlib.contextmanager
def database_locked(work):
    """Another writer holds the program's database (WAL: reads still pass)."""
    db = sqlite3.connect(os.path.join(work, "database", "pos.db"), isolation_level=None, timeout=5)
    try:
        db.execute("BEGIN IMMEDIATE")
        yield
    finally:
        with contextlib.suppress(sqlite3.Error):
            db.execute("ROLLBACK")
        db.close()


def test_settings(window, cups, origin, folder):
    """The settings screen in the window; returns the token the page shows."""
    admin = cloud_call(origin, "POST", "/login",
                       {"store_id": STORE, "username": "admin", "password": demo_password(folder, "admin")})
    sign_in(window, origin, demo_password(folder, "admin"))
    open_menu(window, "Pengaturan")
    if not wait_for(lambda: field_value(window, "input[name=store_name]") == "Toko Demo", 20):
        raise WebDriverError("the settings screen never showed the store's record")
    before = host_settings(window)

    for name, value in SHOP.items():
        window.fill(f"[name={name}]", value)
    window.fill("input[name=printer_name]", QUEUE)

    # The program's database is held by another writer for the whole save.
    with database_locked(window.work):
        window.click_button("Simpan Perubahan")
        window.wait_for_text(HOST_FAILED, timeout=40)
        shown = notices(window)
        held = host_settings(window)
    check("a save the program refuses: the screen says so, with the program's reason",
          len(shown) == 1 and shown[0].startswith(HOST_FAILED) and "locked" in shown[0], shown)
    check("... the program kept its settings", held["printer_name"] == before["printer_name"] != QUEUE
          and held["store_name"] == before["store_name"], held)
    stored = cloud_call(origin, "GET", "/settings", token=admin["access_token"])
    check("... the cloud has them", stored["printer_name"] == QUEUE and stored["store_name"] == SHOP["store_name"],
          stored)

    # The printer tab: the desktop method shows the bridge token, pasted here
    # from the web edition's settings screen.
    window.execute("document.querySelector('[data-tab=printer]').click();")
    choose(window, "select[name=print_method]", "desktop")
    token = "".join(secrets.choice(string.ascii_letters + string.digits) for _ in range(16))
    window.fill("input[name=bridge_token]", token)
    window.click_button("Simpan Pengaturan Printer")
    # The success line goes away after a few seconds: read while it is there.
    shown = wait_for(lambda: next((n for n in [notices(window)] if SAVED in n), None), 30)
    shown_token = field_value(window, "input[name=bridge_token]")
    check("the second save: saved, no failure line", shown == [SAVED], shown)

    host = host_settings(window)
    check("the program's GetSettings: the printer name", host["printer_name"] == QUEUE, host)
    check("the program's GetSettings: the bridge token the page shows",
          shown_token == token and host["bridge_token"] == shown_token and host["bridge_token"] != before["bridge_token"],
          (shown_token, host["bridge_token"], before["bridge_token"]))
    check("the program's GetSettings: the receipt fields", all(host[k] == v for k, v in SHOP.items()), host)
    stored = cloud_call(origin, "GET", "/settings", token=admin["access_token"])
    check("the cloud holds the same token", stored["bridge_token"] == token, stored["bridge_token"])
    check("no alert so far", alerts(window) == [])

    # "Tes Print" on the store tab prints the test slip on the named printer.
    window.execute("document.querySelector('[data-tab=store]').click();")
    first, decoy = cups.newest(QUEUE), cups.newest(DECOY)
    window.click_button("Tes Print")
    if not wait_for(lambda: window.execute("return window.__alerts.length;") > 0, 30):
        raise WebDriverError("Tes Print never answered")
    check("Tes Print: the page says it printed", alerts(window) == [TEST_PRINTED])
    job = cups.wait_for_new_job(QUEUE, max(first, decoy))
    data = job["bytes"]
    check("the test slip reached the named queue as ESC/POS", job["title"] == "TestPrint"
          and data.startswith(INITIALISE) and data.endswith(FEED_AND_CUT), (job["title"], data[:40]))
    check("... and nothing reached the other queue", cups.newest(DECOY) == decoy, cups.newest(DECOY) - decoy)
    missing = [line for line in TEST_SLIP_LINES + [SHOP["store_name"]] if line.encode() not in data]
    check("the test slip's lines and the saved store name are on it", not missing, (missing, data))
    return token


# --- the browser --------------------------------------------------------------

def make_sale(origin, folder):
    """One cash sale by the demo store's cashier; returns the stored order."""
    cashier = cloud_call(origin, "POST", "/login",
                         {"store_id": STORE, "username": "kasir", "password": demo_password(folder, "kasir")})
    token = cashier["access_token"]
    cloud_call(origin, "POST", "/sessions/open",
               {"start_amount": 100000, "start_denoms": json.dumps({str(d): int(d == 100000) for d in DENOMINATIONS})},
               token)
    product = next(p for p in cloud_call(origin, "GET", "/products", token=token) if p["barcode"] == BARCODE)
    price = round(float(product["selling_price"]))
    sale = {"total_amount": 2 * price, "tax_amount": 0, "discount": 0, "final_amount": 2 * price,
            "payment_method": "Cash", "amount_paid": 20000, "change_amount": 20000 - 2 * price,
            "items": [{"product_id": product["id"], "product_name": product["name"], "quantity": 2,
                       "price": price, "discount": 0, "total": 2 * price}]}
    return cloud_call(origin, "POST", "/orders", sale, token), product["name"], price


def program_log(window):
    with open(os.path.join(window.root, "driver.log"), "rb") as f:
        return f.read().decode(errors="replace")


def test_reprint(window, cups, origin, folder, token):
    order, product, price = make_sale(origin, folder)
    first, decoy = cups.newest(QUEUE), cups.newest(DECOY)
    log_start = len(program_log(window))
    env = dict(os.environ, DAGAMORA_CLOUD_ORIGIN=origin, DAGAMORA_STORE=STORE,
               DAGAMORA_ADMIN_PASSWORD=demo_password(folder, "admin"), DAGAMORA_BRIDGE_TOKEN=token,
               DAGAMORA_ORDER_ID=str(order["id"]))
    env.pop("CUPS_SERVER", None)
    code = run_in_frontend("vitest", ["run", "--config", "e2e/host/vitest.config.ts",
                                      "e2e/host/reports-reprint.test.ts"],
                           timeout=150, temp=os.path.join(folder, "tmp"), env=env)
    check("Chromium: the settings screen brought the token, the reports centre reprinted", code == 0,
          f"vitest exited with {code}")
    try:
        job = cups.wait_for_new_job(QUEUE, max(first, decoy))
    except CaptureError as error:
        check("the reprinted receipt reached the named queue", False, error)
        return
    data = job["bytes"]
    check("the reprint is a receipt in ESC/POS", job["title"] == "Receipt" and data.startswith(INITIALISE)
          and data.endswith(FEED_AND_CUT), (job["title"], data[:40]))
    total = 2 * price
    # Printed from a request, a receipt carries sale number 0 and the cashier's id.
    lines = ["No: #0  ", f"Kasir: {order['user_id']}\n", product, f"2 x {price}", *SHOP.values(),
             "Bayar:     Rp      20000", f"Kembali:   Rp {20000 - total:>10}"]
    missing = [line for line in lines if line.encode() not in data]
    check("the receipt shows the sale and the shop's saved fields", not missing, (missing, data))
    check("the receipt's total is the sale's",
          re.search(rb"TOTAL:\s+Rp\s+" + str(total).encode() + rb"\b", data) is not None, data)
    check("one job in all, on the named queue only",
          cups.newest(QUEUE) == max(first, decoy) + 1 and cups.newest(DECOY) == decoy and cups.active(QUEUE) == 0,
          (cups.newest(QUEUE), cups.newest(DECOY), cups.active(QUEUE)))
    log = program_log(window)[log_start:]
    reprint = re.search(r"\[Bridge Request\] POST /print/receipt from \S+ \(Origin: (\S*)\)", log)
    check("the bridge took it from the browser's page, on its token (not as a trusted origin)",
          reprint is not None and reprint.group(1).startswith("http://127.0.0.1:")
          and "[Bridge Bypass]" not in log and "DENIED" not in log, log[-3000:])


def main():
    binary, cloud, tool = (os.path.abspath(a) for a in sys.argv[1:4])
    isolate_network()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    with tempfile.TemporaryDirectory(prefix="dagamora-settings-reprint-") as folder:
        with CaptureCupsd.start(tool, [QUEUE, DECOY]) as cups, \
                cloud_service(cloud, folder, web_dir=os.path.join(FRONTEND, "dist")) as origin:
            os.environ["CUPS_SERVER"] = cups.server
            os.environ["TZ"] = "UTC"
            with Window.launch(binary) as window:
                token = test_settings(window, cups, origin, folder)
                test_reprint(window, cups, origin, folder, token)
    return summary()


if __name__ == "__main__":
    run(main, (WebDriverError, CaptureError, subprocess.TimeoutExpired, OSError))
