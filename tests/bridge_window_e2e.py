#!/usr/bin/env python3
"""Two copies of the desktop program, each under its own Xvfb and in its own
folder: the first serves the print bridge on port 12348; the second finds the
port taken, writes the FATAL line, and still opens its window with the page,
while every bridge request goes on reaching the first copy.

Usage: bridge_window_e2e.py PROGRAM

Runs in a private network namespace when the machine allows it (see
window_harness.isolate_network), so port 12348 is free for the first copy.
"""
import os
import sys
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support.check import check, run, summary  # noqa: E402
from window_harness import Window, WebDriverError, isolate_network, wait_for  # noqa: E402

PORT = 12348
STATUS_BODY = b'{"message":"Dagamora Local Bridge is running","status":"ok"}\n'
LISTENING = f"[Bridge] Server is now listening on port {PORT}"
FATAL = (f"[Bridge] FATAL ERROR: listen tcp :{PORT}: bind: Address already in use. "
         f"Port {PORT} is already occupied by another process.")

def status():
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{PORT}/status", timeout=10) as response:
            return response.status, response.read()
    except (urllib.error.URLError, OSError) as error:
        return None, str(error).encode()


def program_log(window):
    """What the program wrote to its standard error (the driver passes it on)."""
    with open(os.path.join(window.root, "driver.log"), "rb") as f:
        return f.read().decode(errors="replace")


def main():
    binary = os.path.abspath(sys.argv[1])
    isolate_network()
    with Window.launch(binary) as first:
        check("first copy logs that it listens",
              wait_for(lambda: LISTENING in program_log(first), 10) is not None, program_log(first)[-2000:])
        check("first copy answers /status on loopback", status() == (200, STATUS_BODY), status())

        with Window.launch(binary) as second:
            # launch() returns once the second window has loaded its page.
            check("second copy opens its window with the page",
                  second.execute("return typeof window.go === 'object';") is True)
            check("second copy logs the FATAL line",
                  wait_for(lambda: FATAL in program_log(second), 10) is not None, program_log(second)[-2000:])
            check("second copy never claims the port", LISTENING not in program_log(second))
            check("second copy keeps running", second.program_pid() is not None)

            answers = [status() for _ in range(20)]
            check("every request is answered", all(a == (200, STATUS_BODY) for a in answers), answers)
            check("no request reaches the second copy", "[Bridge Request]" not in program_log(second),
                  program_log(second)[-2000:])
            check("all of them reach the first copy",
                  program_log(first).count("[Bridge Request] GET /status") >= 21)
    return summary()


if __name__ == "__main__":
    run(main, WebDriverError, "WebDriver")
