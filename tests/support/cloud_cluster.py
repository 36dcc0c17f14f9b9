"""A private cloud deployment for the script-driven tests and benchmarks:
a PostgreSQL 15 server of its own (a copy of the template cluster the C++
tests make once per machine, run as the `postgres` user on a Unix socket,
without syncs), instances of dagamora-cloud on free loopback ports, nginx in
front of them, and a small JSON client.

Every part is started by its constructor or start() and ended by stop(),
which is safe to call more than once and after a failed start; callers stop
them in `finally` blocks. Needs root for runuser and for nginx's workers.
"""
import contextlib
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

PG_BIN = "/usr/lib/postgresql/15/bin/"
NGINX = "/usr/sbin/nginx"
TEMPLATE = os.path.join(tempfile.gettempdir(), "dagamora-cloud-pg15-template")
IDLE_SECONDS = 3
DENOMINATIONS = [100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100]


class SetupError(Exception):
    pass


def as_postgres(*command):
    return ["runuser", "-u", "postgres", "--", *command]


def quiet(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SetupError(f"{' '.join(command)} failed: {result.stderr.strip()[-400:]}")
    return result.stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def denominations(amount):
    """The ten denominations' counts of `amount` as the service wants them
    (amounts come back as JSON numbers, possibly written as 1500.0)."""
    if amount != int(amount):
        raise ValueError("not a whole amount")
    amount, counts = int(amount), {}
    for value in DENOMINATIONS:
        counts[str(value)], amount = divmod(amount, value)
    if amount:
        raise ValueError("not a sum of denominations")
    return json.dumps(counts)


# --- the private PostgreSQL server -------------------------------------------

class Postgres:
    def __init__(self, root):
        self.folder = os.path.join(root, "pg")
        self.data = os.path.join(self.folder, "data")
        self.started = False

    def start(self):
        if not os.path.exists(os.path.join(TEMPLATE, "PG_VERSION")):
            # Made aside and renamed into place, as the C++ tests do.
            aside = f"{TEMPLATE}.{os.getpid()}"
            os.makedirs(aside)
            shutil.chown(aside, "postgres")
            quiet(as_postgres(PG_BIN + "initdb", "-D", aside, "-A", "trust", "-U", "postgres", "--no-sync"))
            try:
                os.rename(aside, TEMPLATE)
            except OSError:
                shutil.rmtree(aside, ignore_errors=True)  # another run was first
        os.makedirs(self.folder)
        os.chmod(self.folder, 0o755)
        shutil.chown(self.folder, "postgres")
        quiet(as_postgres("cp", "-a", TEMPLATE, self.data))
        self.started = True
        quiet(as_postgres(PG_BIN + "pg_ctl", "-D", self.data, "-l", os.path.join(self.folder, "pg.log"), "-w",
                          "-o", f"-k {self.folder} -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                                "-c full_page_writes=off -c max_connections=100", "start"))

    def create_database(self, name):
        quiet(as_postgres(PG_BIN + "createdb", "-h", self.folder, name))
        return f"postgresql:///{name}?host={self.folder}&user=postgres"

    def query(self, database, sql):
        return quiet(as_postgres(PG_BIN + "psql", "-h", self.folder, "-d", database, "-Atc", sql)).strip()

    def stop(self):
        if self.started:
            subprocess.run(as_postgres(PG_BIN + "pg_ctl", "-D", self.data, "-m", "immediate", "stop"),
                           capture_output=True)


# --- the service's instances and the load balancer ---------------------------

class Instance:
    """One dagamora-cloud on a free loopback port (it binds port 0 and logs
    the port it got). Its data folder is made here, with storage/ a link to
    `storage` when given. Its log goes to `log_path` when given (cheap, for
    benchmarks), else its lines are kept in `lines`."""

    def __init__(self, program, name, url, data_dir, storage=None, log_path=None):
        self.name = name
        self.log_path = log_path
        os.makedirs(data_dir, mode=0o700)
        if storage:
            os.symlink(storage, os.path.join(data_dir, "storage"))
        self.lines = []
        self.port = None
        output = open(log_path, "w") if log_path else subprocess.PIPE
        self.process = subprocess.Popen(
            [program, "--listen", "127.0.0.1:0", "--database", url, "--data-dir", data_dir,
             "--web-dir", os.path.join(data_dir, "no-web")],
            stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT, text=True,
            start_new_session=True)
        self.reader = None
        if log_path:
            output.close()
        else:
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def _log(self):
        if not self.log_path:
            return list(self.lines)
        with open(self.log_path) as f:
            return f.read().splitlines()

    def wait_listening(self, seconds=30):
        def known():
            for line in self._log():
                if m := re.search(r"listening on 127\.0\.0\.1:(\d+)", line):
                    self.port = int(m.group(1))
            return self.port is not None or self.process.poll() is not None
        wait_for(known, seconds)
        return self.port is not None and self.process.poll() is None

    def count(self, pattern):
        """How many log lines match `pattern`."""
        return sum(1 for line in self._log() if re.search(pattern, line))

    def tail(self, lines=5):
        return "\n".join(self._log()[-lines:])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.reader:
            self.reader.join(timeout=5)


class Nginx:
    """nginx as a non-daemon with its configuration, pid, logs and temporary
    files in `root`/nginx: a round-robin upstream "cloud" of `ports` proxied
    at /, plus any `extra` server-level directives (e.g. a static location)."""

    def __init__(self, root, ports=(), extra="", workers=1):
        self.folder = os.path.join(root, "nginx")
        os.makedirs(self.folder)
        os.chmod(self.folder, 0o777)  # workers run as nobody and make their temp folders here
        self.port = free_port()
        temps = "".join(f"  {kind}_temp_path {self.folder}/{kind};\n"
                        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        upstream = proxy = ""
        if ports:
            servers = "".join(f"    server 127.0.0.1:{port};\n" for port in ports)
            upstream = f"  upstream cloud {{\n{servers}    keepalive 32;\n  }}\n"
            proxy = """    location / {
      proxy_pass http://cloud;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
    }
"""
        self.config = os.path.join(self.folder, "nginx.conf")
        with open(self.config, "w") as f:
            f.write(f"""daemon off;
worker_processes {workers};
pid {self.folder}/nginx.pid;
error_log {self.folder}/error.log warn;
events {{ worker_connections 1024; }}
http {{
  access_log off;
{temps}{upstream}  server {{
    listen 127.0.0.1:{self.port};
    client_max_body_size 12m;
{proxy}{extra}  }}
}}
""")
        self.process = subprocess.Popen(
            [NGINX, "-p", self.folder, "-c", self.config, "-e", f"{self.folder}/error.log"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def wait_listening(self, seconds=15):
        def up():
            with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
            return self.process.poll() is not None
        return wait_for(up, seconds) and self.process.poll() is None

    def errors(self):
        with contextlib.suppress(OSError), open(os.path.join(self.folder, "error.log")) as f:
            return f.read()[-400:]
        return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)  # graceful: the master stops its workers
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.process.wait(timeout=10)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(timeout=5)


# --- HTTP ----------------------------------------------------------------------

class Client:
    """One keep-alive connection to a port, JSON in and out."""

    def __init__(self, port, token=None, timeout=30):
        self.port = port
        self.token = token
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
        self.last_use = 0.0

    def call(self, method, path, body=None, headers=None, raw=False):
        headers = dict(headers or {})
        if self.token:
            headers["Authorization"] = f"Bearer {self.token}"
        if body is not None and not isinstance(body, bytes):
            body = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        if time.monotonic() - self.last_use > IDLE_SECONDS:
            self.connection.close()  # the service ends idle connections after 5 s
        self.connection.request(method, path, body=body, headers=headers)
        response = self.connection.getresponse()
        data = response.read()
        self.last_use = time.monotonic()
        if raw:
            return response.status, data
        return response.status, json.loads(data) if data else None

    def close(self):
        self.connection.close()


def must(label, answer, status):
    """The body of an answer that must have `status`; SetupError otherwise."""
    got, body = answer
    if got != status:
        raise SetupError(f"{label}: HTTP {got} {body}")
    return body
