"""The analysis page in a real browser against the command.

Drives Debian's chromium, headless, over the DevTools protocol. For each
scan (engine and DP, rendered by the command): the JSON the page offers for
download is the JSON the command prints for the same file, byte for byte,
and the exit status is the command's; a scan the command refuses shows the
command's line; a scan the page cannot decode shows a line naming the
command. The page's decoded pixels equal the file's decoded independently
(PIL). The page's network log holds only its own files, a screenshot of the
result is taken, and the values the command prints are in the page.

    page_test.py PAGE_DIR TIMING_ADJUST WORK_DIR [--time A3_PNG]
"""
import asyncio
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.request

import websockets
from PIL import Image


class Browser:
    """One headless chromium and one page, over the DevTools protocol."""

    def __init__(self, profile):
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-default-browser-check", "--remote-debugging-port=0",
             "--user-data-dir=" + profile, "--window-size=1200,1600", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for line in self.process.stderr:
            m = re.search(r"DevTools listening on (ws://[^\s]+)", line)
            if m:
                port = re.search(r":(\d+)/", m.group(1)).group(1)
                break
        else:
            raise RuntimeError("chromium did not start")
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        self.url = next(t["webSocketDebuggerUrl"] for t in targets if t["type"] == "page")
        self.next_id = 0
        self.pending = {}
        self.events = []

    async def connect(self):
        self.socket = await websockets.connect(self.url, max_size=None)
        self.reader = asyncio.ensure_future(self.read())

    async def read(self):
        async for text in self.socket:
            message = json.loads(text)
            if "id" in message:
                self.pending.pop(message["id"]).set_result(message)
            else:
                self.events.append(message)
                if message["method"] == "Target.attachedToTarget":
                    # A worker: its requests are logged too.
                    asyncio.ensure_future(self.call("Network.enable", session=message["params"]["sessionId"]))

    async def call(self, method, session=None, **params):
        self.next_id += 1
        future = asyncio.get_event_loop().create_future()
        self.pending[self.next_id] = future
        command = {"id": self.next_id, "method": method, "params": params}
        if session is not None:
            command["sessionId"] = session
        await self.socket.send(json.dumps(command))
        message = await asyncio.wait_for(future, 600)
        if "error" in message:
            raise RuntimeError(f"{method}: {message['error']}")
        return message["result"]

    async def evaluate(self, expression):
        result = await self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    async def close(self):
        await self.socket.close()
        self.process.terminate()
        self.process.wait()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def render_scans(program, work):
    """The scans: (name, command, files, page options, command options)."""
    def render(*args):
        r = run([program, "render", *args], cwd=work)
        assert r.returncode == 0, r.stderr

    render("engine", "-o", "engine-frame.png", "--du-mm", "0.6", "--main-scale-pct", "0.15", "--noise", "2",
           "--seed", "5")
    render("engine", "-o", "engine-bed-300dpi.png", "--bed", "12", "--background", "40", "--tilt-deg", "0.4", "--dpi", "300",
           "--skew-mrad", "0.5", "--noise", "1.5", "--seed", "6")
    render("engine", "-o", "engine-colour.png", "--misregister-dx-px", "1.5", "--misregister-dy-px", "-1",
           "--dv-mm", "-0.4", "--seed", "7")
    render("engine", "-o", "engine-bilevel.png", "--bilevel", "diffuse", "--sub-scale-pct", "-0.2", "--seed", "8")
    render("engine", "-o", "engine-turned.png", "--rotate", "90", "--bed", "8", "--background", "30", "--seed", "9")
    # The library answers a code (exit 3); a sheet cut off (one line and its hint).
    render("engine", "-o", "engine-late.png", "--dv-mm", "8", "--seed", "10")
    render("engine", "-o", "engine-cropped.png", "--crop-top-mm", "25", "--seed", "10")
    render("engine", "-o", "engine.jpg", "--seed", "11")
    render("dp", "-o", "dp-target.png", "--reference-output", "dp-reference.png", "--dv-mm", "0.5", "--du-mm",
           "-0.3", "--seed", "12")
    render("dp", "-o", "dp-target-11x17.png", "--reference-output", "dp-reference-11x17.png", "--paper", "11x17",
           "--dv-mm", "-0.2", "--seed", "13")
    # Nothing of a chart: the command refuses it with one line.
    Image.new("L", (4000, 5600), 255).save(os.path.join(work, "blank.png"))
    engine = [
        ("engine-frame.png", {}, []),
        ("engine-frame.png", {"dpi": "600", "frame": "machine"}, ["--dpi", "600", "--frame", "machine"]),
        ("engine-bed-300dpi.png", {}, []),
        ("engine-colour.png", {}, []),
        ("engine-bilevel.png", {}, []),
        ("engine-turned.png", {"rotate": "270"}, ["--rotate", "270"]),
        ("engine-late.png", {}, []),
        ("engine-cropped.png", {}, []),
        ("blank.png", {}, []),
    ]
    dp = [
        (("dp-reference.png", "dp-target.png"), {}, []),
        (("dp-reference.png", "dp-target.png"), {"steps": "1000,4000,4100"}, ["--steps", "1000,4000,4100"]),
        (("dp-reference-11x17.png", "dp-target-11x17.png"), {}, []),
        (("dp-reference.png", "dp-target-11x17.png"), {}, []),
    ]
    return engine, dp


async def set_field(browser, selector, value):
    await browser.evaluate(f"document.querySelector({json.dumps(selector)}).value = {json.dumps(value)}")


async def set_file(browser, selector, path):
    document = await browser.call("DOM.getDocument")
    node = await browser.call("DOM.querySelector", nodeId=document["root"]["nodeId"], selector=selector)
    await browser.call("DOM.setFileInputFiles", nodeId=node["nodeId"], files=[path])


async def analyse_in_page(browser, command, files, options):
    await browser.evaluate(f"document.querySelector('input[name=command][value={command}]').click()")
    if command == "engine":
        await set_file(browser, "#scan", files[0])
    else:
        await set_file(browser, "#reference", files[0])
        await set_file(browser, "#target", files[1])
    await set_field(browser, "#dpi", options.get("dpi", ""))
    await set_field(browser, "#rotate", options.get("rotate", "0"))
    await set_field(browser, "#frame", options.get("frame", "auto"))
    await set_field(browser, "#steps", options.get("steps", ""))
    await browser.evaluate("document.body.dataset.state = ''; document.getElementById('analyse').click()")
    await browser.evaluate("""new Promise((done) => { const wait = () => document.body.dataset.state === 'done' ?
        done() : setTimeout(wait, 50); wait(); })""")
    return await browser.evaluate("""({json: lastJson, exit: Number(document.body.dataset.exit),
        failure: document.getElementById('failure').hidden ? null : document.getElementById('failure').textContent,
        values: document.getElementById('values').innerText,
        report: document.getElementById('report').textContent,
        seconds: document.getElementById('timing').textContent})""")


def command_result(program, work, command, files, options):
    r = run([program, command, "--json", "-q", *options, *files], cwd=work)
    text = run([program, command, "-q", *options, *files], cwd=work)
    return r, text.stdout


async def check_pixels(browser, path):
    """The page's gray pixels of a PNG against PIL's decoding of the file,
    each pixel its lightest channel."""
    await set_file(browser, "#scan", path)
    got = await browser.evaluate("""new Promise((done) => {
        const w = new Worker(URL.createObjectURL(new Blob([timingAdjustWorkerSource])));
        w.onmessage = (e) => { if (e.data.kind === 'pixels') { done(e.data); w.terminate(); } };
        w.postMessage({command: 'pixels', scan: document.getElementById('scan').files[0]});
    }).then((d) => ({width: d.width, height: d.height, digest: d.digest}))""")
    image = Image.open(path)
    if image.mode in ("RGB", "RGBA"):
        r, g, b = image.convert("RGB").split()[:3]
        from PIL import ImageChops
        gray = ImageChops.lighter(ImageChops.lighter(r, g), b)
    else:
        gray = image.convert("L")
    import hashlib
    want = hashlib.sha256(gray.tobytes()).hexdigest()
    if (got["width"], got["height"]) != gray.size:
        return f"{path}: the page decoded {got['width']} x {got['height']} pixels, the file holds {gray.size}"
    if got["digest"] != want:
        return f"{path}: the page's pixels differ from the file's"
    return None


async def main():
    page_dir, program, work = (os.path.abspath(a) for a in sys.argv[1:4])
    timed = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--time" else None
    os.makedirs(work, exist_ok=True)
    engine, dp = render_scans(program, work)
    profile = tempfile.mkdtemp(prefix="page-test-profile-")
    browser = Browser(profile)
    failures = []
    try:
        await browser.connect()
        await browser.call("Network.enable")
        await browser.call("Page.enable")
        await browser.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=False, flatten=True)
        page_url = "file://" + os.path.join(page_dir, "index.html")
        await browser.call("Page.navigate", url=page_url)
        await browser.evaluate("""new Promise((done) => { const wait = () => document.readyState === 'complete' &&
            typeof lastJson !== 'undefined' ? done() : setTimeout(wait, 50); wait(); })""")

        for png in ["engine-frame.png", "engine-colour.png", "engine-bilevel.png", "engine-bed-300dpi.png"]:
            wrong = await check_pixels(browser, os.path.join(work, png))
            if wrong:
                failures.append(wrong)

        cases = [("engine", [f], o, c) for f, o, c in engine] + [("dp", list(f), o, c) for f, o, c in dp]
        for command, files, options, command_options in cases:
            name = f"{command} {' '.join(command_options)} {' '.join(files)}"
            paths = [os.path.join(work, f) for f in files]
            expected, report = command_result(program, work, command, files, command_options)
            got = await analyse_in_page(browser, command, paths, options)
            if got["exit"] != expected.returncode:
                failures.append(f"{name}: the page gives exit status {got['exit']}, the command {expected.returncode}")
            if expected.returncode == 2:
                line = expected.stderr.strip()
                if got["failure"] != line or got["json"] is not None:
                    failures.append(f"{name}: the page shows {got['failure']!r}, the command {line!r}")
                else:
                    print(f"ok  {name}: {line}")
                continue
            if got["json"] != expected.stdout:
                failures.append(f"{name}: the page's JSON differs from the command's")
                with open(os.path.join(work, files[-1] + ".page.json"), "w") as f:
                    f.write(got["json"] or "null")
                continue
            if got["report"] != report:
                failures.append(f"{name}: the page's report differs from the command's")
            document = json.loads(got["json"])
            values = got["values"]
            if expected.returncode == 0:
                # Every value line the command prints is shown large.
                for key in document["result"]:
                    if key in report and key not in values:
                        failures.append(f"{name}: {key} is not among the values shown")
                if not values.strip():
                    failures.append(f"{name}: no values shown")
            print(f"ok  {name}: exit {expected.returncode}, {got['seconds']}")

        # Scans the page does not decode to the command's pixels: one line
        # naming the file and the command.
        Image.new("RGBA", (64, 64), (255, 255, 255, 255)).save(os.path.join(work, "alpha.png"))
        Image.new("I;16", (64, 64), 65535).save(os.path.join(work, "sixteen.png"))
        for name in ("engine.jpg", "alpha.png", "sixteen.png"):
            got = await analyse_in_page(browser, "engine", [os.path.join(work, name)], {})
            if got["failure"] is None or "timing-adjust command" not in got["failure"] or \
                    not got["failure"].startswith(f"timing-adjust: {name}: "):
                failures.append(f"{name}: the page shows {got['failure']!r}")
            else:
                print(f"ok  {name}: {got['failure']}")

        # The result view: a screenshot, the values in it.
        got = await analyse_in_page(browser, "engine", [os.path.join(work, "engine-frame.png")], {})
        shot = await browser.call("Page.captureScreenshot", format="png")
        with open(os.path.join(work, "page-result.png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        with Image.open(os.path.join(work, "page-result.png")) as picture:
            if picture.size[0] < 600:
                failures.append("the screenshot is too small")
        # The overlay: the scan with its windows drawn, found ones in green.
        drawn = await browser.evaluate("""(() => { const c = document.querySelector('#overlay canvas');
            if (!c || c.width === 0) return null;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let green = 0;
            for (let i = 0; i < d.length; i += 4) if (d[i] === 0 && d[i + 1] === 176 && d[i + 2] === 0) ++green;
            return green; })()""")
        if not drawn:
            failures.append("the overlay shows no window")
        # The downloads: the command's JSON, byte for byte, and the overlay.
        downloads = os.path.join(work, "downloads")
        os.makedirs(downloads, exist_ok=True)
        await browser.call("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        await browser.evaluate("document.getElementById('download').click(); "
                               "document.getElementById('download-overlay').click()")
        wanted = {"engine-frame.json", "engine-frame-overlay.png"}
        for _ in range(200):
            if wanted <= set(os.listdir(downloads)):
                break
            await asyncio.sleep(0.1)
        expected, _ = command_result(program, work, "engine", ["engine-frame.png"], [])
        try:
            with open(os.path.join(downloads, "engine-frame.json")) as f:
                if f.read() != expected.stdout:
                    failures.append("the downloaded JSON differs from the command's")
            with Image.open(os.path.join(downloads, "engine-frame-overlay.png")) as picture:
                if picture.size[0] < 100:
                    failures.append("the downloaded overlay is too small")
        except OSError as e:
            failures.append(f"a download is missing: {e}")
        visible = await browser.evaluate("document.getElementById('values').getBoundingClientRect().height")
        if not visible or "main_scale" not in got["values"]:
            failures.append(f"the values are not shown: {got['values']!r}")

        if timed:
            got = await analyse_in_page(browser, "engine", [os.path.abspath(timed)], {})
            print(f"page: {timed}: {got['seconds']}")

        # The same page from a plain static web server.
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=page_dir))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        served = f"http://127.0.0.1:{server.server_address[1]}/"
        try:
            await browser.call("Page.navigate", url=served + "index.html")
            await browser.evaluate("""new Promise((done) => { const wait = () => document.readyState === 'complete' &&
                typeof lastJson !== 'undefined' ? done() : setTimeout(wait, 50); wait(); })""")
            expected, _ = command_result(program, work, "engine", ["engine-colour.png"], [])
            got = await analyse_in_page(browser, "engine", [os.path.join(work, "engine-colour.png")], {})
            if got["json"] != expected.stdout:
                failures.append("served: the page's JSON differs from the command's")
        finally:
            server.shutdown()

        # Nothing but the page's own files was asked for.
        files = ("index.html", "page.css", "page.js", "worker-source.js")
        own = {"file://" + os.path.join(page_dir, f) for f in files} | {served + f for f in files}
        for event in browser.events:
            if event["method"] == "Network.requestWillBeSent":
                url = event["params"]["request"]["url"]
                if url not in own and not url.startswith("blob:") and not url.startswith("data:"):
                    failures.append(f"the page asked for {url}")
        requested = {e["params"]["request"]["url"] for e in browser.events if e["method"] == "Network.requestWillBeSent"}
        workers = [e for e in browser.events if e["method"] == "Target.attachedToTarget"]
        if not workers:
            failures.append("no worker was seen, so its requests were not logged")
        if not own <= requested:
            failures.append(f"the network log misses the page's own files: {sorted(own - requested)}")
    finally:
        await browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
