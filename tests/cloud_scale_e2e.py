#!/usr/bin/env python3
"""End-to-end test of the cloud service scaled out: two instances of
build/dagamora-cloud over one private PostgreSQL server, behind nginx as a
round-robin load balancer, with one shared folder for uploaded files.

Usage: cloud_scale_e2e.py CLOUD_PROGRAM

The server is a copy of the PostgreSQL 15 template cluster the C++ tests use
(made once per machine), run as the `postgres` user on a Unix socket in a
temporary folder, without syncs. The instances listen on free loopback ports
and each has its own data folder whose storage/ is a link to the shared one.

Checked: two instances started at the same moment on an empty database both
come up with the schema applied once; a second instance starts cleanly on a
database the first migrated; a store registered, set up, stocked and staffed
through nginx, then sold into by several concurrent clients, with sales
served by both instances (their access logs), ends as one consistent store
whichever instance answers; a logo uploaded through one instance is served
by both; the same Idempotency-Key sent to both instances at the same moment
stores one order and both answer its id. Needs root (runuser, nginx).
"""
import http.client
import os
import shutil
import signal
import struct
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from support.check import check, run, summary  # noqa: E402
from support.cloud_cluster import Client, Instance, Nginx, Postgres, SetupError, denominations, must  # noqa: E402

DEPOSIT = 10_000_000
START_CASH = 100_000
PRODUCTS = [("Beras Premium 5 kg", 68000, 500), ("Minyak Goreng 1 L", 17500, 500), ("Gula Pasir 1 kg", 14500, 500),
            ("Teh Celup 25", 6000, 500)]
CASHIERS = 4
CLIENTS = 8  # two per cashier: a shift is per cashier, not per client
SALES_PER_CLIENT = 12


def tiny_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00"))
            + chunk(b"IEND", b""))


def sale_body(products, picks, cash):
    """An order of (product index, quantity) picks at the catalogue's prices."""
    items = []
    for index, quantity in picks:
        product = products[index]
        price = product["selling_price"]
        items.append({"product_id": product["id"], "quantity": quantity, "price": price, "discount": 0,
                      "total": price * quantity})
    total = sum(item["total"] for item in items)
    paid = (total // 50000 + 1) * 50000 if cash else total
    return {"total_amount": total, "tax_amount": 0, "discount": 0, "final_amount": total,
            "payment_method": "Cash" if cash else "QRIS", "amount_paid": paid, "change_amount": paid - total,
            "items": items}


# --- the checks ------------------------------------------------------------------

def check_concurrent_start(program, root, postgres, storage):
    url = postgres.create_database("race")
    instances = []
    try:
        instances = [Instance(program, f"race-{n}", url, os.path.join(root, f"race-{n}"), storage) for n in "ab"]
        up = [instance.wait_listening() for instance in instances]
        check("two instances started together on an empty database both come up", all(up),
              "\n".join(i.tail() for i in instances))
        if all(up):
            health = [Client(i.port).call("GET", "/api/health")[0] for i in instances]
            check("both answer /api/health", health == [200, 200], str(health))
        versions = postgres.query("race", "SELECT version FROM schema_migrations ORDER BY version").split()
        check("the schema's versions are recorded once each", bool(versions) and len(versions) == len(set(versions)),
              str(versions))
        accounts = postgres.query("race", "SELECT count(*) FROM users WHERE role = 'superadmin'")
        check("one platform account was created", accounts == "1", accounts)
    finally:
        for instance in instances:
            instance.stop()


def build_store(lb):
    """Registers and prepares a store through the load balancer; answers the
    admin's client, the products and the cashiers' tokens."""
    admin = Client(lb)
    signed = must("register", admin.call("POST", "/api/register", {
        "store_name": "Toko Skala", "store_slug": "toko-skala", "username": "pemilik",
        "password": "rahasia-pemilik"}), 200)
    admin.token = signed["access_token"]
    must("setup", admin.call("POST", "/api/settings/setup", {"store_name": "Toko Skala", "tax_rate": 0}), 200)
    must("deposit", admin.call("POST", "/api/vault/deposit", {"amount": DEPOSIT, "description": "Modal"}), 201)
    products = []
    for n, (name, price, stock) in enumerate(PRODUCTS):
        products.append(must(f"product {name}", admin.call("POST", "/api/products", {
            "barcode": f"899100000{n:04d}", "name": name, "cost_price": price - 1000, "selling_price": price,
            "shelf_stock": stock, "warehouse_stock": 0}), 201))
    tokens = []
    for n in range(1, CASHIERS + 1):
        must(f"cashier {n}", admin.call("POST", "/api/users", {
            "username": f"kasir{n}", "password": "rahasia-kasir", "role": "kasir"}), 201)
        cashier = Client(lb)
        cashier.token = must(f"login kasir{n}", cashier.call("POST", "/api/login", {
            "username": f"kasir{n}", "password": "rahasia-kasir", "store_id": "toko-skala"}), 200)["access_token"]
        must(f"open shift kasir{n}", cashier.call("POST", "/api/sessions/open", {
            "start_amount": START_CASH, "start_denoms": denominations(START_CASH)}), 201)
        tokens.append(cashier.token)
        cashier.close()
    return admin, products, tokens


def sell_concurrently(lb, products, tokens):
    """CLIENTS threads sell through the load balancer; answers the stored
    orders as (cashier index, body, answer) and any failures."""
    sold, failures, lock = [], [], threading.Lock()
    start = threading.Barrier(CLIENTS)

    def client(number):
        cashier = number % CASHIERS
        connection = Client(lb, tokens[cashier])
        start.wait()
        try:
            for n in range(SALES_PER_CLIENT):
                picks = [((number + n + k) % len(products), 1 + (n + k) % 3) for k in range(3)]
                picks = list({index: quantity for index, quantity in picks}.items())
                body = sale_body(products, picks, cash=(n % 3 != 0))
                status, answer = connection.call("POST", "/api/orders", body,
                                                 {"Idempotency-Key": f"sale-{number}-{n}"})
                with lock:
                    if status == 201:
                        sold.append((cashier, body, answer))
                    else:
                        failures.append(f"client {number} sale {n}: HTTP {status} {answer}")
        finally:
            connection.close()

    threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return sold, failures


def same_key_at_both(instances, token, products):
    """Sends one order with one key to both instances at the same moment;
    answers the two (status, body) answers."""
    body = sale_body(products, [(0, 1), (1, 2), (2, 1)], cash=True)
    key = f"dup-{os.getpid()}-{time.monotonic_ns()}"
    answers = [None, None]
    start = threading.Barrier(2)
    clients = [Client(instance.port, token) for instance in instances]
    for client in clients:  # connected before the barrier, so the sends meet
        client.call("GET", "/api/health")

    def send(n):
        start.wait()
        answers[n] = clients[n].call("POST", "/api/orders", body, {"Idempotency-Key": key})

    threads = [threading.Thread(target=send, args=(n,)) for n in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for client in clients:
        client.close()
    return body, answers


def main(program):
    # ctest ends a test that runs too long with SIGTERM: unwind so that the
    # cleanup below still runs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    if os.geteuid() != 0:
        raise SetupError("needs root: the database server runs as the postgres user")
    root = tempfile.mkdtemp(prefix="dagamora-scale-")
    os.chmod(root, 0o755)
    storage = os.path.join(root, "shared-storage")
    os.makedirs(storage, mode=0o700)
    postgres = Postgres(root)
    instances, nginx = [], None
    try:
        postgres.start()
        check_concurrent_start(program, root, postgres, storage)

        url = postgres.create_database("store")
        first = Instance(program, "a", url, os.path.join(root, "a"), storage)
        check("the first instance migrates and listens", first.wait_listening(), first.tail())
        instances.append(first)
        second = Instance(program, "b", url, os.path.join(root, "b"), storage)
        check("a second instance starts on the migrated database", second.wait_listening(),
              second.tail())
        instances.append(second)
        if not all(i.port for i in instances):
            return summary()
        nginx = Nginx(root, [i.port for i in instances])
        if not check("nginx listens in front of both", nginx.wait_listening(),
                     nginx.errors()):
            return summary()

        admin, products, tokens = build_store(nginx.port)
        direct = [Client(i.port, admin.token) for i in instances]

        # A logo uploaded through the balancer is served by both instances.
        png = tiny_png()
        boundary = "scale-boundary"
        form = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"receipt_logo\"; filename=\"logo.png\"\r\n"
                f"Content-Type: image/png\r\n\r\n").encode() + png + f"\r\n--{boundary}--\r\n".encode()
        settings = must("logo", admin.call("POST", "/api/settings", form,
                                           {"Content-Type": f"multipart/form-data; boundary={boundary}"}), 200)
        served = [c.call("GET", "/storage/" + settings["receipt_logo"], raw=True) for c in direct]
        check("an uploaded logo is served by both instances", served == [(200, png), (200, png)],
              str([s[0] for s in served]))

        before = {i.name: i.count(r"http POST /api/orders 201") for i in instances}
        sold, failures = sell_concurrently(nginx.port, products, tokens)
        check("every concurrent sale through the balancer is stored", not failures, "; ".join(failures[:3]))
        served = {i.name: i.count(r"http POST /api/orders 201") - before[i.name] for i in instances}
        check("both instances served sales", all(n > 0 for n in served.values()) and sum(served.values()) == len(sold),
              str(served))

        cashier_one = tokens[0]
        body, answers = same_key_at_both(instances, cashier_one, products)
        statuses = [a[0] for a in answers]
        ids = [a[1].get("id") if isinstance(a[1], dict) else None for a in answers]
        check("one key sent to both instances at once: both answer the order", statuses == [201, 201], str(answers))
        check("one key sent to both instances at once: the same order id", ids[0] is not None and ids[0] == ids[1],
              str(ids))
        sold.append((0, body, answers[0][1]))

        # One consistent store, whichever instance answers.
        paths = ["/api/products", "/api/orders", "/api/sessions", "/api/vault", "/api/vault/transactions",
                 "/api/cashier-transactions", "/api/stock-mutations", "/api/orders/stats"]
        views = {path: [must(f"GET {path}", c.call("GET", path), 200) for c in direct] for path in paths}
        for path in paths:
            check(f"GET {path} answers the same from both instances", views[path][0] == views[path][1])
        catalogue = {p["id"]: p for p in views["/api/products"][0]}
        taken = {}
        for _, order, _ in sold:
            for item in order["items"]:
                taken[item["product_id"]] = taken.get(item["product_id"], 0) + item["quantity"]
        stock_ok = all(catalogue[p["id"]]["shelf_stock"] == initial - taken.get(p["id"], 0)
                       for p, (_, _, initial) in zip(products, PRODUCTS))
        check("shelf stock = initial - sold", stock_ok,
              str({p["id"]: (catalogue[p["id"]]["shelf_stock"], taken.get(p["id"])) for p in products}))
        orders = views["/api/orders"][0]
        check("one order per stored sale", len(orders) == len(sold) == len({o["id"] for o in orders}),
              f"{len(orders)} orders, {len(sold)} sales")
        check("order totals add up", sum(o["final_amount"] for o in orders) == sum(s[1]["final_amount"] for s in sold))
        sale_moves = {}
        for m in views["/api/stock-mutations"][0]:
            if m["type"] == "SALE":
                sale_moves[m["product_id"]] = sale_moves.get(m["product_id"], 0) + m["quantity"]
        check("SALE movements = sold quantities", sale_moves == taken, f"{sale_moves} vs {taken}")

        cash_by_session = {}
        for order in orders:
            if order["payment_method"] == "Cash":
                cash_by_session[order["session_id"]] = cash_by_session.get(order["session_id"], 0) + \
                    order["final_amount"]
        drawer = {}
        for entry in views["/api/cashier-transactions"][0]:
            if entry["type"] == "SALE":
                drawer[entry["session_id"]] = drawer.get(entry["session_id"], 0) + entry["amount"]
        sessions = views["/api/sessions"][0]
        check("every drawer ledger = its shift's cash sales", drawer == cash_by_session and all(
            s["cash_sales"] == cash_by_session.get(s["id"], 0) and s["cashier_balance"] == START_CASH + s["cash_sales"]
            for s in sessions), f"{drawer} vs {cash_by_session}")

        # Shifts close through the balancer, their cash going back to the vault.
        for token in tokens:
            cashier = Client(nginx.port, token)
            current = must("current shift", cashier.call("GET", "/api/sessions/current"), 200)
            counted = current["cashier_balance"]
            closed = must("close shift", cashier.call("POST", "/api/sessions/close", {
                "end_amount_physical": counted, "end_denoms": denominations(counted)}), 200)
            check(f"shift {current['id']} closes with no difference", closed.get("difference") == 0, str(closed))
            cashier.close()
        vaults = [must("vault", c.call("GET", "/api/vault"), 200) for c in direct]
        ledger = must("vault ledger", direct[1].call("GET", "/api/vault/transactions"), 200)
        expected = DEPOSIT + sum(cash_by_session.values())
        check("vault = deposit + cash sales, the same from both",
              [v["balance"] for v in vaults] == [expected, expected], f"{vaults} vs {expected}")
        check("vault = sum of its ledger", sum(e["amount"] for e in ledger) == expected,
              f"{sum(e['amount'] for e in ledger)} vs {expected}")
        for c in direct + [admin]:
            c.close()
        return summary()
    finally:
        if nginx:
            nginx.stop()
        for instance in instances:
            instance.stop()
        postgres.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    run(lambda: main(sys.argv[1]), (SetupError, OSError, http.client.HTTPException), "scale-out setup")
