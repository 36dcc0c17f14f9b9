#!/usr/bin/env python3
"""End-to-end test of the sales outbox: the real program under Xvfb
(tests/window_harness.py), its bound methods called from its own page as the
page calls them, delivering to the real cloud service (started with its demo
store).

Usage: outbox_window_e2e.py PROGRAM CLOUD

Two sales queued while the page holds no session (one of them twice), kept
across a restart of the program, delivered once each when the cashier's
session is handed over; a sale the service refuses shows its message and
can be deleted; the program's log never shows the token.
"""
import datetime
import json
import os
import signal
import subprocess
import sys
import tempfile
import urllib.error

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from capture_cupsd import CaptureError  # noqa: E402
from pos_window_e2e import STORE, cloud_call, cloud_service, demo_password  # noqa: E402
from support.check import check, run, summary  # noqa: E402
from support.cloud_cluster import denominations  # noqa: E402
from window_harness import Window, WebDriverError, isolate_network, wait_for  # noqa: E402


def host(window, method, *args):
    """Calls a bound method from the page; its value, or "rejected: <text>"."""
    return window.execute_async("""const [method, args, done] = [arguments[0], arguments[1], arguments[2]];
      window.go.api.API[method](...args).then(v => done(v === undefined ? null : v),
                                               e => done('rejected: ' + (e && e.message || e)));""",
                                [method, list(args)])


def sale(key, user, product, quantity):
    """An entry as the page queues it; its body is what the page POSTs to /orders."""
    sold_at = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds")
    sold_at = sold_at.replace("+00:00", "Z")
    price = product["selling_price"]
    total = price * quantity
    items = [{"product_id": product["id"], "quantity": quantity, "price": price, "discount": 0,
              "total": total}] if quantity else []
    body = {"total_amount": total, "tax_amount": 0, "discount": 0, "final_amount": total,
            "payment_method": "Cash", "amount_paid": total, "change_amount": 0, "items": items,
            "sold_at": sold_at}
    return {"idempotency_key": key, "user_id": user["id"], "user_name": user["username"],
            "sold_at": sold_at, "body": body}


def test_outbox(window, origin, folder):
    cashier = cloud_call(origin, "POST", "/login",
                         {"store_id": STORE, "username": "kasir", "password": demo_password(folder, "kasir")})
    admin = cloud_call(origin, "POST", "/login",
                       {"store_id": STORE, "username": "admin", "password": demo_password(folder, "admin")})
    token, user = cashier["access_token"], cashier["user"]
    cloud_call(origin, "POST", "/vault/deposit", {"amount": 1_000_000}, token=admin["access_token"])
    cloud_call(origin, "POST", "/sessions/open",
               {"start_amount": 100000, "start_denoms": denominations(100000)}, token=token)
    product = cloud_call(origin, "GET", "/products", token=token)[0]
    known = {o["id"] for o in cloud_call(origin, "GET", "/orders", token=admin["access_token"])}

    # No session yet: the sales stay on this PC.
    first, second = sale("e2e-outbox-1", user, product, 2), sale("e2e-outbox-2", user, product, 1)
    check("a sale is queued", host(window, "QueueOutboxOrder", first) is None)
    check("the same sale queued again is no error", host(window, "QueueOutboxOrder", first) is None)
    check("a second sale is queued", host(window, "QueueOutboxOrder", second) is None)
    status = host(window, "GetOutboxStatus")
    check("two sales wait, oldest first",
          status["pending"] == 2 and [e["idempotency_key"] for e in status["entries"]] == ["e2e-outbox-1", "e2e-outbox-2"]
          and status["entries"][0]["final_amount"] == first["body"]["final_amount"], status)

    window.restart()
    status = host(window, "GetOutboxStatus")
    check("both sales are still there after a restart", status["pending"] == 2, status)

    check("the session is handed over", host(window, "SetCloudSession", origin + "/api", token, user["id"]) is None)
    status = wait_for(lambda: (lambda s: s if s["pending"] == 0 else None)(host(window, "GetOutboxStatus")), 30)
    check("the outbox empties once the session is there", status is not None and status["entries"] == [], status)
    new = [o for o in cloud_call(origin, "GET", "/orders", token=admin["access_token"]) if o["id"] not in known]
    check("the service holds each sale once",
          sorted(o["final_amount"] for o in new)
          == sorted([first["body"]["final_amount"], second["body"]["final_amount"]]),
          [(o["id"], o["final_amount"]) for o in new])

    # A sale the service refuses stays, with its message, until deleted.
    refused = sale("e2e-outbox-3", user, product, 0)
    check("a sale without lines is queued", host(window, "QueueOutboxOrder", refused) is None)
    status = wait_for(lambda: (lambda s: s if s["refused"] == 1 else None)(host(window, "GetOutboxStatus")), 30)
    check("the service's refusal is shown",
          status is not None and status["entries"][0]["state"] == "refused"
          and status["entries"][0]["last_error"] == "Pesanan harus memiliki minimal satu item", status)
    check("a refused sale is deleted", host(window, "DiscardOutboxOrder", "e2e-outbox-3") is None)
    check("nothing is left", host(window, "GetOutboxStatus")["entries"] == [])
    check("signing out forgets the session", host(window, "SetCloudSession", "", "", user["id"]) is None)

    with open(window.driver_log.name, "rb") as f:
        log = f.read()
    check("the program logged the deliveries", b"Outbox: sale e2e-outbox-1 delivered (HTTP 201)" in log,
          log[-2000:])
    check("the program never logged the token", token.encode() not in log)


def main():
    binary, cloud = (os.path.abspath(a) for a in sys.argv[1:3])
    isolate_network()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    with tempfile.TemporaryDirectory(prefix="dagamora-outbox-window-") as folder:
        with cloud_service(cloud, folder) as origin, Window.launch(binary) as window:
            test_outbox(window, origin, folder)
    return summary()


if __name__ == "__main__":
    run(main, (WebDriverError, CaptureError, subprocess.TimeoutExpired, OSError, urllib.error.HTTPError))
