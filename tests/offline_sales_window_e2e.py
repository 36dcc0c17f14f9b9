#!/usr/bin/env python3
"""End-to-end test of sales made while the cloud service is unreachable: the
real program under Xvfb (tests/window_harness.py), the real cloud service with
its demo store, receipts captured by a private CUPS scheduler
(tests/capture_cupsd.py).

Usage: offline_sales_window_e2e.py PROGRAM CLOUD CUPS_CAPTURE

The cashier opens a shift, the service stops, three sales are made (each
receipt prints), the window is closed and opened again, two more sales are
made from the page's kept product list, and the service starts again: the
host's outbox delivers exactly five orders, each dated at its time of sale,
and the shift's drawer holds their cash. The second round is the same with
the program killed (SIGKILL) as soon as the first of its sales has arrived:
still exactly five more.

Needs root (the scheduler runs its backend as lp); when it can, the test runs
in a network namespace of its own.
"""
import contextlib
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from capture_cupsd import CaptureCupsd, CaptureError  # noqa: E402
from pos_window_e2e import QUEUE, STORE, cloud_call, demo_password, open_shift, open_till, sell_for_cash, \
    switch_slips  # noqa: E402
from support.check import check, run, summary  # noqa: E402
from window_harness import KEY, Window, WebDriverError, free_port, isolate_network, wait_for  # noqa: E402

QUEUED_LINE = "Transaksi disimpan di komputer ini dan akan dikirim otomatis saat koneksi kembali."


class CloudService:
    """The service with its demo store on one loopback port and one database,
    stopped and started again at will."""

    def __init__(self, binary, folder):
        self.binary, self.folder = binary, folder
        self.port = free_port()
        self.origin = f"http://127.0.0.1:{self.port}"
        self.process = None
        self.log = open(os.path.join(folder, "cloud.log"), "ab")

    def start(self):
        self.process = subprocess.Popen(
            [self.binary, "--listen", f"127.0.0.1:{self.port}", "--database", f"sqlite:{self.folder}/cloud.db",
             "--data-dir", self.folder, "--demo"], stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        if not wait_for(lambda: urllib.request.urlopen(self.origin + "/api/health", timeout=2).status == 200, 30):
            raise CaptureError("the cloud service did not start")

    def stop(self):
        if self.process is None:
            return
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None

    def close(self):
        self.stop()
        self.log.close()


def outbox(window):
    answer = window.execute_async("""const done = arguments[0];
      window.go.api.API.GetOutboxStatus().then(done, e => done({error: String(e)}));""")
    if not isinstance(answer, dict) or "error" in answer:
        raise WebDriverError(f"GetOutboxStatus failed: {answer}")
    return answer


def sell_offline(window, label):
    """One cash sale while the service is down: the screen says it is kept."""
    total = sell_for_cash(window)
    window.wait_for_text(QUEUED_LINE)
    return total


def receipts(cups, since, expected):
    """The receipts printed after job `since`, once `expected` of them are there
    (each cash sale prints its receipt, then pulses the drawer)."""
    def printed():
        jobs = [cups.wait(job) for job in range(since + 1, cups.newest(QUEUE) + 1)]
        found = [job for job in jobs if job["title"] == "Receipt"]
        return found if len(found) >= expected else None
    return wait_for(printed, 30) or []


def reopen(window, kill):
    """Closes the window (or kills the program) and opens it again on the till."""
    if kill:
        pid = window.program_pid()
        os.kill(pid, signal.SIGKILL)
        wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 10)
        # The driver still counts the dead program's session until it is ended.
        with contextlib.suppress(WebDriverError):
            window._request("DELETE", f"/session/{window.session}", timeout=30)
        window.session = None
        window.new_session()
    else:
        window.restart()
    # The window opens on its start page; the alerts are recorded on the till's page itself.
    window.wait_ready()
    if window.execute("return location.pathname;") != "/pos":
        window.execute("location.href = '/pos';")
        if not wait_for(lambda: window.execute(
                "return location.pathname === '/pos' && document.readyState === 'complete';"), 20):
            raise WebDriverError("the till's page did not open")
    window.wait_for_text("POS System - Aktif", 40)
    window.execute("""window.__alerts = [];
      window.alert = (text) => window.__alerts.push(String(text));
      window.confirm = (text) => { window.__alerts.push(String(text)); return true; };""")


def utc(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).astimezone(datetime.timezone.utc)


def offline_round(window, cups, cloud, admin_token, label, kill):
    """Stops the service, sells 3 + 2 around a reopened window, starts it again;
    checks that exactly those five arrive, each dated at its time of sale."""
    before = {order["id"] for order in cloud_call(cloud.origin, "GET", "/orders", token=admin_token)}
    first_job = cups.newest(QUEUE)
    cloud.stop()
    totals = [sell_offline(window, label) for _ in range(3)]
    check(f"{label}: three receipts printed while the service was down",
          len(receipts(cups, first_job, 3)) == 3, cups.newest(QUEUE) - first_job)
    reopen(window, kill=False)
    totals += [sell_offline(window, label) for _ in range(2)]
    status = outbox(window)
    check(f"{label}: five sales wait in the outbox", status["pending"] == 5 and status["refused"] == 0, status)
    printed = receipts(cups, first_job, 5)
    check(f"{label}: five receipts printed in all, one per sale", len(printed) == 5,
          cups.newest(QUEUE) - first_job)
    sold = sorted(utc(entry["sold_at"]) for entry in status["entries"])
    if not kill:
        # The shift cannot close while its sales wait: its count would miss them.
        window.press(KEY["Control"], "l")
        refused = "Masih ada 5 transaksi yang belum terkirim. Tunggu hingga terkirim sebelum menutup shift."
        said = wait_for(lambda: window.execute("return window.__alerts;"), 10)
        check(f"{label}: closing the shift is refused while sales wait", said == [refused], said)
        window.execute("window.__alerts = [];")

    cloud.start()
    if kill:
        # Kill the program as soon as the first of these sales has arrived.
        arrived = lambda: len(cloud_call(cloud.origin, "GET", "/orders", token=admin_token)) > len(before)
        check(f"{label}: delivery started", wait_for(arrived, 90, interval=0.05) is not None)
        reopen(window, kill=True)
    empty = wait_for(lambda: outbox(window)["pending"] == 0, 120, interval=0.5)
    check(f"{label}: the outbox emptied once the service was back", empty is not None, outbox(window))

    orders = [o for o in cloud_call(cloud.origin, "GET", "/orders", token=admin_token) if o["id"] not in before]
    check(f"{label}: exactly five orders arrived", len(orders) == 5, orders)
    check(f"{label}: their totals are the five sales'",
          sorted(int(float(o["final_amount"])) for o in orders) == sorted(totals), (orders, totals))
    # The service keeps whole seconds; each order is dated at its time of sale, before it was received.
    dated = sorted(utc(o["created_at"]) for o in orders)
    check(f"{label}: each order carries its time of sale",
          [d.replace(microsecond=0) for d in sold] == dated, (sold, dated))
    check(f"{label}: each was received after it was sold",
          all(utc(o["received_at"]) >= utc(o["created_at"]) for o in orders), orders)
    return sum(totals)


def test_outbox(window, cups, cloud):
    folder = cloud.folder
    sign_in = cloud_call(cloud.origin, "POST", "/login",
                         {"store_id": STORE, "username": "kasir", "password": demo_password(folder, "kasir")})
    admin = cloud_call(cloud.origin, "POST", "/login",
                       {"store_id": STORE, "username": "admin", "password": demo_password(folder, "admin")})
    open_till(window, cloud.origin, sign_in)
    switch_slips(window, False)
    open_shift(window)
    cash = offline_round(window, cups, cloud, admin["access_token"], "closed window", kill=False)
    cash += offline_round(window, cups, cloud, admin["access_token"], "killed program", kill=True)

    current = cloud_call(cloud.origin, "GET", "/sessions/current", token=sign_in["access_token"])
    check("the shift's drawer holds the cash of all ten sales",
          int(float(current["cash_sales"])) == cash, (current, cash))
    drawer = [entry for entry in cloud_call(cloud.origin, "GET", "/cashier-transactions", token=admin["access_token"])
              if entry["type"] == "SALE"]
    check("the drawer's ledger has one line per sale", len(drawer) == 10, drawer)
    alerts = window.execute("return window.__alerts;")
    check("the page showed no alert", alerts == [], alerts)


def main():
    binary, cloud_binary, tool = (os.path.abspath(a) for a in sys.argv[1:4])
    isolate_network()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    with tempfile.TemporaryDirectory(prefix="dagamora-outbox-window-") as folder:
        cloud = CloudService(cloud_binary, folder)
        try:
            cloud.start()
            with CaptureCupsd.start(tool, [QUEUE]) as cups:
                os.environ["CUPS_SERVER"] = cups.server
                os.environ["TZ"] = "UTC"
                with Window.launch(binary) as window:
                    test_outbox(window, cups, cloud)
        finally:
            cloud.close()
    return summary()


if __name__ == "__main__":
    run(main, (WebDriverError, CaptureError, subprocess.TimeoutExpired, OSError))
