#!/usr/bin/python3
"""The studio's page in a real headless Chromium: a show made by hand,
checked against gtbmake byte for byte.

Usage: studio_browser_test.py GTBSTUDIO GTBMAKE EXAMPLES ARTEFACTS
Keeps a screenshot of the page as ARTEFACTS/studio.png.
"""
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

STUDIO, MAKER, EXAMPLES, ARTEFACTS = sys.argv[1:5]


def gradient_pgm(path):
    """A grey picture whose lit pixels move with the threshold: a ramp from
    left to right, darker in the top half, with a black block at the top left."""
    width, height = 96, 32
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            level = int(255 * x / (width - 1))
            if y < height // 2:
                level = level * 3 // 4
            if x < 12 and y < 10:
                level = 0
            pixels.append(level)
    with open(path, "wb") as file:
        file.write(b"P5\n%d %d\n255\n" % (width, height) + bytes(pixels))


def gtbmake_files(work, *args):
    """The display files of one gtbmake run, in name order, in hexadecimal."""
    out = tempfile.mkdtemp(dir=work)
    subprocess.run([MAKER, *args, "-o", out + "/", "-q"], cwd=work, check=True)
    names = sorted(name for name in os.listdir(out) if not name.startswith("."))
    files = [open(os.path.join(out, name), "rb").read().hex() for name in names]
    shutil.rmtree(out)
    return files


class StudioPage(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="studio-browser-")
        self.inbox = os.path.join(self.work, "inbox")  # where the user's pictures are
        os.makedirs(self.inbox)
        os.makedirs(os.path.join(self.work, "tmp"))
        gradient_pgm(os.path.join(self.inbox, "Ramp Picture.pgm"))
        shutil.copy(os.path.join(EXAMPLES, "spinner.gif"), self.inbox)
        environment = dict(os.environ, TMPDIR=os.path.join(self.work, "tmp"))
        self.studio = subprocess.Popen([STUDIO, "-no-browser", "shop.toml"], cwd=self.work, env=environment,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = ""
        while "http://" not in line:
            line = self.studio.stdout.readline()
            self.assertNotEqual(line, "", "gtbstudio printed no address")
        self.address = re.search(r"http://127\.0\.0\.1:\d+/#[0-9a-f]+", line).group(0)
        self.port = int(re.search(r":(\d+)/", self.address).group(1))
        options = Options()
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1100",
                         "--disable-dev-shm-usage"]:
            options.add_argument(argument)
        self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.wait = WebDriverWait(self.browser, 20)

    def tearDown(self):
        os.makedirs(ARTEFACTS, exist_ok=True)
        self.browser.save_screenshot(os.path.join(ARTEFACTS, "studio.png"))
        self.browser.quit()
        if self.studio.poll() is None:
            self.studio.send_signal(signal.SIGINT)
            self.assertEqual(self.studio.wait(timeout=30), 0)
        self.assertEqual(os.listdir(os.path.join(self.work, "tmp")), [], "the studio left temporary files")
        shutil.rmtree(self.work)

    # ---- helpers ----

    def find(self, css):
        return self.browser.find_element(By.CSS_SELECTOR, css)

    def button(self, text):
        return self.browser.find_element(By.XPATH, f"//button[normalize-space()='{text}']")

    def preview_bytes(self):
        return self.find("#preview").get_attribute("data-bytes")

    def wait_for(self, condition, what):
        try:
            return self.wait.until(lambda _: condition())
        except TimeoutException:
            self.fail(f"timed out waiting for {what}; status: {self.find('#status').text!r}, "
                      f"problem: {self.find('#problem').text!r}")

    def wait_for_preview(self, expected, what):
        self.wait_for(lambda: self.preview_bytes() == expected, what)

    def item_count(self):
        return len(self.browser.find_elements(By.CSS_SELECTOR, "#items li"))

    def add_picture(self, name):
        before = self.item_count()
        self.find('input[type="file"][name="picture"]').send_keys(os.path.join(self.inbox, name))
        self.wait_for(lambda: self.item_count() == before + 1, f"{name} in the list")

    # ---- the test ----

    def test_a_show_made_in_the_page_builds_as_gtbmake_builds_it(self):
        browser = self.browser
        browser.get(self.address)
        self.wait_for(lambda: "A new show" in self.find("#status").text, "the page to start")
        self.assertNotIn("#", browser.current_url, "the token stays in the address bar")

        # A picture, whose preview follows the threshold slider exactly.
        self.add_picture("Ramp Picture.pgm")
        self.wait_for_preview(gtbmake_files(self.inbox, "Ramp Picture.pgm")[0], "the picture's preview")
        slider = self.find('input[name="threshold"]')
        self.assertTrue(self.find('input[name="threshold-auto"]').is_selected())
        slider.send_keys(Keys.HOME)
        for _ in range(30):
            slider.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(slider.get_attribute("value"), "30")
        self.assertFalse(self.find('input[name="threshold-auto"]').is_selected())
        at30 = gtbmake_files(self.inbox, "Ramp Picture.pgm", "-threshold", "30")[0]
        self.wait_for_preview(at30, "the preview at threshold 30")
        for _ in range(35):
            slider.send_keys(Keys.ARROW_RIGHT)
        at65 = gtbmake_files(self.inbox, "Ramp Picture.pgm", "-threshold", "65")[0]
        self.assertNotEqual(at30, at65)
        self.wait_for_preview(at65, "the preview at threshold 65")
        dither = self.find('select[name="dither"]')
        dither.send_keys("atkinson")
        self.wait_for_preview(
            gtbmake_files(self.inbox, "Ramp Picture.pgm", "-threshold", "65", "-dither", "atkinson")[0],
            "the dithered preview")

        # A text.
        self.button("Text").click()
        text = self.find('textarea[name="text"]')
        text.clear()
        text.send_keys("Hi")
        self.wait_for_preview(gtbmake_files(self.inbox, "-text", "Hi")[0], "the text's preview")

        # A drawing: a click and a stroke.
        self.button("Drawing").click()
        grid = self.find("#grid")
        self.wait_for(lambda: grid.is_displayed(), "the drawing editor")
        pitch = grid.size["width"] / 48
        def at(column, row):
            return (int((column + 0.5) * pitch - grid.size["width"] / 2),
                    int((row + 0.5) * pitch - grid.size["height"] / 2))
        ActionChains(browser).move_to_element_with_offset(grid, *at(0, 0)).click().perform()
        ActionChains(browser).move_to_element_with_offset(grid, *at(5, 3)).click_and_hold() \
            .move_to_element_with_offset(grid, *at(9, 3)).release().perform()
        expected_rows = ["#" + "." * 47, "." * 48, "." * 48, "....." + "#####" + "." * 38] + ["." * 48] * 12
        drawing_file = os.path.join(self.inbox, "drawing.toml")
        with open(drawing_file, "w") as file:
            file.write("[[item]]\ndrawing = '''\n" + "\n".join(expected_rows) + "\n'''\n")
        subprocess.run([MAKER, "-show", drawing_file, "-q", "-o", os.path.join(self.inbox, "drawn")], check=True)
        drawn = open(os.path.join(self.inbox, "drawn", "0001.gtb"), "rb").read().hex()
        self.wait_for_preview(drawn, "the drawing's preview")
        self.button("Undo").click()
        self.button("Redo").click()

        # An animation, moved up before the drawing.
        self.add_picture("spinner.gif")
        self.assertEqual(self.item_count(), 4)
        self.find('button[aria-label="Move item 4 up"]').click()
        kinds = [element.text for element in browser.find_elements(By.CSS_SELECTOR, "#items .kind")]
        self.assertEqual(kinds, ["picture", "text", "animation", "drawing"])
        repeat = self.find('input[name="repeat"]')
        repeat.clear()
        repeat.send_keys("2")

        # Every control has a name for a screen reader.
        unlabelled = browser.execute_script("""
            return [...document.querySelectorAll('input, select, textarea, button')]
              .filter((c) => !c.hidden && c.labels !== undefined && c.labels.length === 0
                             && !c.getAttribute('aria-label') && !c.textContent.trim())
              .map((c) => c.outerHTML);""")
        self.assertEqual(unlabelled, [])

        # The whole show plays in the preview.
        self.find('input[name="scope"][value="show"]').click()
        self.wait_for(lambda: "Frame 1 of" in self.find("#frame-info").text and
                      int(re.search(r"of (\d+)", self.find("#frame-info").text).group(1)) > 10,
                      "the whole show in the preview")

        # Save and Build.
        self.button("Save").click()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the save")
        self.assertTrue(self.find("#unsaved").get_attribute("hidden") is not None)
        saved = open(os.path.join(self.work, "shop.toml")).read()
        self.assertIn('picture = "shop-pictures/ramp-picture.pnm"', saved)
        self.assertIn('animation = "shop-pictures/spinner.gif"', saved)
        self.assertIn("repeat = 2", saved)
        self.button("Build").click()
        self.wait_for(lambda: self.find("#status").text.startswith("Built"), "the build")
        built = os.path.join(self.work, "shop")
        subprocess.run([MAKER, "-show", "shop.toml", "-q", "-o", "check"], cwd=self.work, check=True)
        names = sorted(os.listdir(built))
        self.assertEqual(names, sorted(os.listdir(os.path.join(self.work, "check"))))
        for name in names:
            if not name.startswith("."):
                self.assertEqual(open(os.path.join(built, name), "rb").read(),
                                 open(os.path.join(self.work, "check", name), "rb").read(), name)
        self.assertEqual(browser.get_log("browser"), [])


    def test_a_stand_in_on_the_studios_port_gets_nothing_of_the_show(self):
        browser = self.browser
        browser.get(self.address)
        self.wait_for(lambda: "A new show" in self.find("#status").text, "the page to start")
        self.button("Text").click()
        text = self.find('textarea[name="text"]')
        text.clear()
        text.send_keys("Secret plans")
        self.wait_for_preview(gtbmake_files(self.inbox, "-text", "Secret plans")[0], "the text's preview")

        # The studio stops; another program takes its port and answers
        # everything as the studio would, unsigned.
        self.studio.send_signal(signal.SIGINT)
        self.assertEqual(self.studio.wait(timeout=30), 0)
        heard = []

        class StandIn(http.server.BaseHTTPRequestHandler):
            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                heard.append((self.command, self.path, self.rfile.read(length)))
                body = json.dumps({"saved": "shop.toml", "alive": True}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            do_GET = do_POST = answer

            def log_message(self, *arguments):
                pass

        stand_in = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), StandIn)
        threading.Thread(target=stand_in.serve_forever, daemon=True).start()
        try:
            text.send_keys(" for the shop")
            self.button("Save").click()
            self.wait_for(lambda: "The studio is gone" in self.find("#status").text, "the page to see it is gone")
            self.assertNotIn("Saved", self.find("#status").text)
            self.assertFalse(self.button("Build").is_enabled())
        finally:
            stand_in.shutdown()
            stand_in.server_close()
        self.assertTrue(heard, "the page sent nothing at all")
        for method, path, body in heard:
            self.assertEqual((method, path, body), ("GET", "/api/alive", b""), "the stand-in got more than a call")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
