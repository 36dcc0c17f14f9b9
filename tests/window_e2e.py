#!/usr/bin/env python3
"""End-to-end test of the desktop window: the real program under Xvfb, driven
through WebKitWebDriver with plain W3C WebDriver HTTP calls.

Usage: window_e2e.py PROGRAM PROBE ARTIFACT_DIR

PROBE is tests/shell_probe: the same shell with methods that send events and
open the file dialog.

When run as root with `unshare` available, the test moves into a network
namespace of its own, so the window's fixed page port and the print bridge's
port never meet another copy of the program on this machine.
"""
import os
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support.check import check, run, summary  # noqa: E402
from window_harness import Window, WebDriverError, isolate_network, wait_for  # noqa: E402

PAGE_PORT = 17348
TITLE = "Dagamora Desktop"

def http_get(url, headers=None):
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}), timeout=10) as response:
            return response.status, dict(response.headers), response.read()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), error.read()


def x_window_state(title, env):
    """(width, height, _NET_WM_STATE text) of the top-level window named `title`."""
    run = lambda *args: subprocess.run(args, capture_output=True, text=True, env=env).stdout
    tree = run("xwininfo", "-root", "-tree")
    line = next((l for l in tree.splitlines() if f'"{title}"' in l), None)
    if line is None:
        return None
    window_id = line.split()[0]
    info = run("xwininfo", "-id", window_id)
    size = {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in info.splitlines() if ":" in l)}
    state = run("xprop", "-id", window_id, "_NET_WM_STATE")
    return int(size["Width"]), int(size["Height"]), state


def test_bound_methods(window):
    greet = """const [args, done] = arguments;
      window.go.main.App.Greet(...args).then(
        v => done({ok: true, value: v, type: typeof v}),
        e => done({ok: false, value: e, type: typeof e}));"""
    # Names that break naive escaping on the way in or out.
    names = ["Ana", 'quote " and back\\slash', "</script><b>x</b>", "line\u2028sep\u2029end",
             "émoji 🙂 ünïcode", "${x}`tick`", "new\nline\ttab"]
    for name in names:
        answer = window.execute_async(greet, [[name]])
        check(f"Greet({name!r}) resolves", answer == {"ok": True, "value": f"Hello {name}, It's show time!",
                                                        "type": "string"}, answer)

    rejections = [  # label, arguments, exact text or None when only the prefix is ours to fix
        ("no arguments", [], "received 0 arguments to method 'main.App.Greet', expected 1", None),
        ("two arguments", ["a", "b"], "received 2 arguments to method 'main.App.Greet', expected 1", None),
        ("number for text", [5], None, "json: cannot unmarshal number"),
        ("object for text", [{"a": 1}], None, "json: cannot unmarshal object"),
    ]
    for label, args, exact, prefix in rejections:
        answer = window.execute_async(greet, [args])
        text = answer.get("value") if isinstance(answer, dict) else None
        good = (answer.get("ok") is False and answer.get("type") == "string" and
                (text == exact if exact else str(text).startswith(prefix)))
        check(f"Greet with {label} rejects with plain text", good, answer)

    concurrent = window.execute_async("""const done = arguments[0];
      Promise.all(Array.from({length: 50}, (_, i) => window.go.main.App.Greet('n' + i)))
        .then(all => done(all.every((v, i) => v === `Hello n${i}, It's show time!`)), e => done(String(e)));""")
    check("50 concurrent calls each settle with their own answer", concurrent is True, concurrent)

    shape = window.execute("""return {
      go: Object.keys(window.go), app: Object.keys(window.go.main.App),
      runtime: Object.keys(window.runtime).sort(), frozen: Object.isFrozen(window.go.main.App)};""")
    check("window.go lists the bound objects",
          "main" in shape["go"] and shape["app"] == ["Greet"] and shape["frozen"], shape)
    check("window.runtime carries the event API",
          shape["runtime"] == ["EventsEmit", "EventsOff", "EventsOffAll", "EventsOn", "EventsOnMultiple",
                               "EventsOnce"], shape)

    events = window.execute("""const seen = [];
      const stop = window.runtime.EventsOn('e', (...a) => seen.push(['on', ...a]));
      window.runtime.EventsOnce('e', v => seen.push(['once', v]));
      window.runtime.EventsEmit('e', 1, 2);
      window.runtime.EventsEmit('e', 3);
      stop();
      window.runtime.EventsEmit('e', 4);
      window.runtime.EventsOn('f', v => seen.push(['f', v]));
      window.runtime.EventsOff('f');
      window.runtime.EventsEmit('f', 5);
      return seen;""")
    check("page-local events reach On/Once listeners until removed",
          events == [["on", 1, 2], ["once", 1], ["on", 3]], events)

    forged = window.execute_async("""const done = arguments[0];
      const before = window.__dagamoraHost !== undefined;
      window.webkit.messageHandlers.dagamora.postMessage(
        JSON.stringify({token: 'guess', id: 'forged', name: 'main.App.Greet', args: ['x']}));
      // A forged call gets no answer: nothing to observe but that the page's own still work.
      setTimeout(() => window.go.main.App.Greet('y').then(v => done([before, v])), 300);""")
    check("a call without the page's token is dropped", forged == [True, "Hello y, It's show time!"], forged)


def test_pages(window, origin):
    status, headers, body = http_get(origin + "/")
    index = body
    check("/ answers index.html as text/html, no-cache",
          status == 200 and headers.get("Content-Type", "").startswith("text/html")
          and headers.get("Cache-Control") == "no-cache", (status, headers))
    asset = next((p for p in os.listdir(os.path.join(DIST, "assets")) if p.endswith(".js")), None)
    table = [  # path, status, content-type prefix, cache-control, body is index.html
        ("/kasir/pos", 200, "text/html", "no-cache", True),
        ("/a/b/c?x=1#y", 200, "text/html", "no-cache", True),
        (f"/assets/{asset}", 200, "text/javascript", "public, max-age=31536000, immutable", False),
        ("/assets/missing-0000.js", 404, "text/plain", None, False),
    ]
    status, _, body = http_get(origin + "/", {"Host": "attacker.example:17348"})
    check("a request for another host name gets no page", status == 421 and body != index, status)
    for path, want_status, mime, cache, is_index in table:
        status, headers, body = http_get(origin + path)
        good = (status == want_status and headers.get("Content-Type", "").startswith(mime)
                and headers.get("Cache-Control") == cache and (body == index) == is_index)
        check(f"GET {path} -> {want_status} {mime}", good, (status, headers.get("Content-Type"),
                                                              headers.get("Cache-Control")))

    window.execute("history.pushState({}, '', '/kasir/laporan?tab=2'); location.reload();")
    window.wait_ready()
    # The document's own load address, not location: the app's router may move on
    # (to the sign-in screen, say) once it runs. Once the page's service worker
    # controls it, the worker's navigation fallback answers with its cached
    # /index.html instead of the server.
    routed = window.execute("""return {loaded: performance.getEntriesByType('navigation')[0].name,
      app: !!document.querySelector('#app'), go: typeof window.go.main.App.Greet};""")
    check("a reload on a routed path loads the app there",
          routed["loaded"] in (origin + "/kasir/laporan?tab=2", origin + "/index.html")
          and routed["app"] and routed["go"] == "function", routed)

    secure = window.execute("return [window.isSecureContext, 'serviceWorker' in navigator, location.origin];")
    check("the page is a secure context with service workers", secure == [True, True, origin], secure)
    if os.path.exists(os.path.join(DIST, "sw.js")):
        registered = window.execute_async("""const done = arguments[0];
          navigator.serviceWorker.register('/sw.js').then(r => done('ok'), e => done(String(e)));""")
        check("the page's service worker registers", registered == "ok", registered)

    window.execute("location.href = 'http://127.0.0.2:9/elsewhere';")
    time.sleep(1.0)
    check("main-frame navigation to another origin is refused",
          window.current_url().startswith(origin + "/"), window.current_url())
    window.execute("window.open('http://127.0.0.2:9/popup');")
    time.sleep(0.5)
    check("window.open gives no second window", len(window.handles()) == 1, window.handles())


def test_window_state(window, artifacts):
    state = wait_for(lambda: x_window_state(TITLE, window.env), 10)
    check("the window is created at 1280x800 and asks to be maximised",
          state is not None and state[:2] == (1280, 800)
          and "_NET_WM_STATE_MAXIMIZED_VERT" in state[2] and "_NET_WM_STATE_MAXIMIZED_HORZ" in state[2],
          state)
    rect = window.rect()
    check("WebDriver sees the window at 1280x800", (rect["width"], rect["height"]) == (1280, 800), rect)
    # From the X frame buffer: WebKit 2.50's WebDriver screenshot never answers
    # with compositing off, and the screen is what the cashier sees anyway.
    os.makedirs(artifacts, exist_ok=True)
    png = window.screen_png(rect["x"], rect["y"], rect["width"], rect["height"])
    with open(os.path.join(artifacts, "window.png"), "wb") as out:
        out.write(png)
    # One flat colour (an empty or unpainted window) compresses to a few kilobytes.
    check("screenshot of a painted page saved", len(png) > 20000, len(png))


def test_host_events_and_dialog(window):
    """Through the probe program: ShellContext::EmitEvent and OpenFileDialog."""
    text = "\u00e9 \"</script>\u2028"
    events = window.execute_async("""const done = arguments[0];
      const seen = [];
      window.runtime.EventsOn('import-progress', (...args) => seen.push(args));
      window.go.probe.Probe.Emit('import-progress', 3)
        .then(() => { const before = seen.slice(); window.runtime.EventsOff('import-progress');
                      return window.go.probe.Probe.Emit('import-progress', 1).then(() => [before, seen.length]); })
        .then(done, e => done('rejected: ' + e));""")
    want = [[[{"i": i, "text": text}] for i in range(3)], 3]
    check("host events reach listeners in order, one data argument each, before the call settles",
          events == want, events)

    filters = [{"name": "Excel 2007+ (*.xlsx)", "takes": ["a.xlsx"]},
               {"name": "Excel Legacy (*.xls)", "takes": ["B.XLS"]},
               {"name": "Semua File Excel", "takes": ["a.xlsx", "B.XLS"]}]
    chosen = os.path.join(window.root, "pick", "Produk Baru.xlsx")
    os.makedirs(os.path.dirname(chosen))
    open(chosen, "wb").close()
    open_dialog = """const [choose, done] = arguments;
      window.go.probe.Probe.Open(choose).then(text => done(JSON.parse(text)), e => done('rejected: ' + e));"""
    for label, choose, want_path in [("cancelled", "", ""), ("with a file chosen", chosen, chosen)]:
        answer = window.execute_async(open_dialog, [choose])
        want = {"path": want_path, "seen": {"title": "Pilih File Excel Produk", "modal": True, "filters": filters}}
        check(f"file dialog {label}", answer == want, answer)


def main():
    binary, probe, artifacts = (os.path.abspath(a) for a in sys.argv[1:4])
    isolate_network()
    global DIST
    DIST = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "frontend", "dist")
    with Window.launch(binary) as window:
        origin = window.origin()
        check(f"the page is served from the fixed port {PAGE_PORT}", origin == f"http://127.0.0.1:{PAGE_PORT}",
              origin)
        test_bound_methods(window)
        test_window_state(window, artifacts)
        test_pages(window, origin)

        value = f"kept-{os.getpid()}-{time.time()}"
        window.execute("localStorage.setItem('e2e-survivor', arguments[0]);", [value])
        window.restart()
        kept = window.execute("return [location.origin, localStorage.getItem('e2e-survivor')];")
        check("localStorage survives a restart of the program", kept == [origin, value], kept)
    with Window.launch(probe) as window:
        test_host_events_and_dialog(window)
    return summary()


if __name__ == "__main__":
    run(main, WebDriverError, "WebDriver")
