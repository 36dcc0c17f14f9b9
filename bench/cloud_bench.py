#!/usr/bin/env python3
"""Benchmark of the cloud service (not a test), medians over N rounds, each
figure beside the HTTP floor of the same round: this machine's nginx
answering a small static JSON file at the same concurrency.

  floor        nginx, GET of a 16-byte JSON file, 16 connections
  orders       POST /api/orders with 3 lines, 16 connections, a distinct
               Idempotency-Key per request, 16 cashiers with an open shift
               each spread over the connections, 64 different orders over a
               catalogue of 48 products (bench/cloud/orders.lua):
               orders/s, p50 and p99; on SQLite and on PostgreSQL
  products     GET /api/products of a store with 5,000 products: p50 at 1
               connection (one page loading its catalogue) and orders of
               magnitude at 16
  import       POST /api/products/import of a 10,000-row CSV into a new store:
               the request's time

Usage: cloud_bench.py [PROGRAM] [--runs N] [--seconds S]
       (PROGRAM defaults to build/dagamora-cloud)

Uses wrk and nginx; PostgreSQL is a private server run as the postgres user
(tests/support/cloud_cluster.py), so it needs root. SQLite's file is in a
temporary folder on the same disk. The service's log goes to a file.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from support.cloud_cluster import Client, Instance, Nginx, Postgres, denominations, must  # noqa: E402

LUA = os.path.join(ROOT, "bench", "cloud")
CONNECTIONS = 16
THREADS = 2
CASHIERS = 16
SALE_PRODUCTS = 48
SALE_BODIES = 64
CATALOGUE = 5000
IMPORT_ROWS = 10000


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def wrk(url, seconds, connections=CONNECTIONS, script="report.lua", args=(), headers=()):
    threads = min(THREADS, connections)
    command = ["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s", "--timeout", "10s",
               "-s", os.path.join(LUA, script)]
    for header in headers:
        command += ["-H", header]
    command.append(url)
    if args:
        command += ["--", *args]
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    m = re.search(r"RESULT requests=(\d+) duration_us=(\d+) p50_us=(\d+) p99_us=(\d+) "
                  r"socket_errors=(\d+) bad_status=(\d+)", output)
    if not m:
        raise RuntimeError(f"wrk gave no result: {output[-400:]}")
    requests, duration, p50, p99, socket_errors, bad = map(int, m.groups())
    if socket_errors or bad:
        raise RuntimeError(f"{url}: {socket_errors} socket errors, {bad} failed answers")
    return {"rate": requests / (duration / 1e6), "p50": p50 / 1000, "p99": p99 / 1000}


def csv_of(rows, prefix):
    """A spreadsheet of `rows` products; every fifth without a barcode (one is
    made for it)."""
    lines = ["barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang"]
    for n in range(rows):
        barcode = "" if n % 5 == 4 else f"{prefix}{n:07d}"
        lines.append(f"{barcode},Produk {prefix} {n:05d},{1000 + n % 900 * 10},{1500 + n % 900 * 10},{n % 50},{n % 7}")
    return ("\n".join(lines) + "\n").encode()


def upload(client, name, data):
    boundary = "bench-boundary"
    form = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{name}\"\r\n"
            f"Content-Type: text/csv\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
    return client.call("POST", "/api/products/import", form,
                       {"Content-Type": f"multipart/form-data; boundary={boundary}"})


class Store:
    """A registered, set-up store on one instance."""

    count = 0

    def __init__(self, port):
        Store.count += 1
        self.port = port
        self.slug = f"bench-{Store.count}"
        self.admin = Client(port, timeout=300)  # an import on a busy machine
        self.admin.token = must("register", self.admin.call("POST", "/api/register", {
            "store_name": f"Toko {self.slug}", "store_slug": self.slug, "username": "pemilik",
            "password": "rahasia-pemilik"}), 200)["access_token"]
        must("setup", self.admin.call("POST", "/api/settings/setup", {"store_name": f"Toko {self.slug}"}), 200)

    def prepare_sales(self, folder):
        """SALE_PRODUCTS products with plenty of stock, SALE_BODIES different
        orders of 3 lines over them, CASHIERS cashiers with an open shift each."""
        must("deposit", self.admin.call("POST", "/api/vault/deposit", {"amount": 1_000_000_000}), 201)
        products = []
        for n in range(SALE_PRODUCTS):
            price = 2500 + 500 * n
            products.append(must("product", self.admin.call("POST", "/api/products", {
                "barcode": f"8991000{n:06d}", "name": f"Barang {n:02d}", "cost_price": price - 500,
                "selling_price": price, "shelf_stock": 100_000_000, "warehouse_stock": 0}), 201))
        self.bodies = []
        for b in range(SALE_BODIES):
            items = []
            for line in range(3):
                product = products[(b * 7 + line * 13) % SALE_PRODUCTS]
                price = product["selling_price"]
                items.append({"product_id": product["id"], "quantity": line + 1, "price": price, "discount": 0,
                              "total": price * (line + 1)})
            total = sum(i["total"] for i in items)
            paid = (total // 50000 + 1) * 50000
            self.bodies.append(json.dumps({
                "total_amount": total, "tax_amount": 0, "discount": 0, "final_amount": total,
                "payment_method": "Cash", "amount_paid": paid, "change_amount": paid - total, "items": items},
                separators=(",", ":")))
        self.tokens = []
        for n in range(CASHIERS):
            must("cashier", self.admin.call("POST", "/api/users", {
                "username": f"kasir{n}", "password": "rahasia-kasir", "role": "kasir"}), 201)
            cashier = Client(self.port)
            cashier.token = must("login", cashier.call("POST", "/api/login", {
                "username": f"kasir{n}", "password": "rahasia-kasir", "store_id": self.slug}), 200)["access_token"]
            must("open shift", cashier.call("POST", "/api/sessions/open", {
                "start_amount": 100000, "start_denoms": denominations(100000)}), 201)
            cashier.close()
            self.tokens.append(cashier.token)
        self.folder = folder

    def sell(self, seconds, run):
        """One wrk run of POST /orders with keys unique to `run`."""
        path = os.path.join(self.folder, f"orders-{self.slug}-{run}.txt")
        with open(path, "w") as f:
            f.write(f"{self.slug}-run{run}\n{len(self.bodies)}\n" + "\n".join(self.bodies + self.tokens) + "\n")
        return wrk(f"http://127.0.0.1:{self.port}", seconds, script="orders.lua", args=(path, str(THREADS)))

    def fill_catalogue(self):
        result = must("catalogue", upload(self.admin, "catalogue.csv", csv_of(CATALOGUE, "77")), 200)
        if result["imported"] != CATALOGUE:
            raise RuntimeError(f"catalogue import: {result}")

    def list_products(self, seconds, connections):
        return wrk(f"http://127.0.0.1:{self.port}/api/products", seconds, connections=connections,
                   headers=(f"Authorization: Bearer {self.admin.token}",))


def time_import(port):
    """Seconds of one 10,000-row import into a new store."""
    store = Store(port)
    data = csv_of(IMPORT_ROWS, "66")
    start = time.perf_counter()
    result = must("import", upload(store.admin, "import.csv", data), 200)
    elapsed = time.perf_counter() - start
    if result["imported"] != IMPORT_ROWS:
        raise RuntimeError(f"import: {result}")
    store.admin.close()
    return elapsed


def median(values):
    return statistics.median(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build", "dagamora-cloud"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10)
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    seconds = options.seconds

    root = tempfile.mkdtemp(prefix="dagamora-cloud-bench-")
    os.chmod(root, 0o755)
    static = os.path.join(root, "static")
    os.makedirs(static)
    with open(os.path.join(static, "floor.json"), "w") as f:
        f.write('{"status":"ok"}\n')
    os.chmod(static, 0o755)
    postgres = Postgres(root)
    instances, nginx = [], None
    try:
        print(f"load before: {load()}", flush=True)
        nginx = Nginx(root, workers=2, extra=f"    location = /floor.json {{ root {static}; }}\n")
        if not nginx.wait_listening():
            raise RuntimeError(f"nginx: {nginx.errors()}")
        postgres.start()
        engines = {"sqlite": f"sqlite:{root}/sqlite/cloud.db",
                   "postgres": postgres.create_database("bench")}
        os.makedirs(os.path.join(root, "sqlite"))
        ports = {}
        for engine, url in engines.items():
            instance = Instance(program, engine, url, os.path.join(root, f"data-{engine}"),
                                log_path=os.path.join(root, f"{engine}.log"))
            instances.append(instance)
            if not instance.wait_listening():
                raise RuntimeError(f"{engine} instance: {instance.tail()}")
            ports[engine] = instance.port
        sellers = {engine: Store(port) for engine, port in ports.items()}
        for store in sellers.values():
            store.prepare_sales(root)
        catalogues = {engine: Store(port) for engine, port in ports.items()}
        for store in catalogues.values():
            store.fill_catalogue()

        figures = {}

        def note(name, value):
            figures.setdefault(name, []).append(value)
            print(f"  {name}: {value}", flush=True)

        for run in range(options.runs):
            note("floor", wrk(f"http://127.0.0.1:{nginx.port}/floor.json", seconds))
            for engine in engines:
                note(f"orders {engine}", sellers[engine].sell(seconds, run))
            for engine in engines:
                note(f"products {engine} c1", catalogues[engine].list_products(max(3, seconds // 2), 1))
                note(f"products {engine} c16", catalogues[engine].list_products(max(3, seconds // 2), CONNECTIONS))
            for engine in engines:
                note(f"import {engine}", time_import(ports[engine]))
            print(f"round {run + 1} done, load {load()}", flush=True)

        floor = {key: median([f[key] for f in figures["floor"]]) for key in ("rate", "p50", "p99")}
        print(f"\nmedians of {options.runs} rounds ({seconds} s per wrk run, {CONNECTIONS} connections "
              f"unless noted); load after: {load()}")
        print(f"{'':22} {'req/s':>9} {'p50 ms':>8} {'p99 ms':>8}   {'vs floor: rate':>14} {'p50':>6} {'p99':>6}")
        for name, values in figures.items():
            if name.startswith("import"):
                continue
            m = {key: median([v[key] for v in values]) for key in ("rate", "p50", "p99")}
            print(f"{name:22} {m['rate']:9.0f} {m['p50']:8.2f} {m['p99']:8.2f}   "
                  f"{m['rate'] / floor['rate']:14.3f} {m['p50'] / floor['p50']:6.1f} {m['p99'] / floor['p99']:6.1f}")
        for name, values in figures.items():
            if name.startswith("import"):
                print(f"{name:22} {median(values):9.2f} s for {IMPORT_ROWS} rows "
                      f"({', '.join(f'{v:.2f}' for v in values)})")
        return 0
    finally:
        if nginx:
            nginx.stop()
        for instance in instances:
            instance.stop()
        postgres.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
