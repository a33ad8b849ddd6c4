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
from selenium.webdriver.support.ui import Select
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

STUDIO, MAKER, EXAMPLES, ARTEFACTS = sys.argv[1:5]
VIEWER = os.path.join(os.path.dirname(MAKER), "gtbview")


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


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def read_text(path):
    with open(path) as file:
        return file.read()


def gtbmake_files(work, *args):
    """The display files of one gtbmake run, in name order, in hexadecimal."""
    out = tempfile.mkdtemp(dir=work)
    subprocess.run([MAKER, *args, "-o", out + "/", "-q"], cwd=work, check=True)
    names = sorted(name for name in os.listdir(out) if not name.startswith("."))
    files = [read_bytes(os.path.join(out, name)).hex() for name in names]
    shutil.rmtree(out)
    return files


class StudioPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        """One browser for the tests of a process; each test opens its own
        studio, whose page is another site (its own port)."""
        options = Options()
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1100",
                         "--disable-dev-shm-usage"]:
            options.add_argument(argument)
        # Leaving a test's page with unsaved changes asks nothing.
        options.set_capability("unhandledPromptBehavior", "accept")
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="studio-browser-")
        self.inbox = os.path.join(self.work, "inbox")  # where the user's pictures are
        os.makedirs(self.inbox)
        os.makedirs(os.path.join(self.work, "tmp"))
        gradient_pgm(os.path.join(self.inbox, "Ramp Picture.pgm"))
        shutil.copy(os.path.join(EXAMPLES, "spinner.gif"), self.inbox)
        self.studio = None
        self.browser.set_window_size(1500, 1100)
        self.browser.get_log("browser")  # read, so that what earlier tests' pages logged is gone
        self.wait = WebDriverWait(self.browser, 20)

    def open_studio(self, show=None, started="A new show"):
        """Starts gtbstudio on shop.toml (written first when given) and opens its page."""
        if show is not None:
            with open(os.path.join(self.work, "shop.toml"), "w") as file:
                file.write(show)
        environment = dict(os.environ, TMPDIR=os.path.join(self.work, "tmp"))
        self.studio = subprocess.Popen([STUDIO, "-no-browser", "shop.toml"], cwd=self.work, env=environment,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = ""
        while "http://" not in line:
            line = self.studio.stdout.readline()
            self.assertNotEqual(line, "", "gtbstudio printed no address")
        self.address = re.search(r"http://127\.\d+\.\d+\.\d+:\d+/#[0-9a-f]+", line).group(0)
        self.host_ip, port = re.search(r"//([0-9.]+):(\d+)/", self.address).groups()
        self.port = int(port)
        self.browser.get(self.address)
        self.wait_for(lambda: started in self.find("#status").text, "the page to start")

    def tearDown(self):
        os.makedirs(ARTEFACTS, exist_ok=True)
        self.browser.save_screenshot(os.path.join(ARTEFACTS, self.id().split(".")[-1] + ".png"))
        self.browser.get("about:blank")
        if self.studio is not None and self.studio.poll() is None:
            self.studio.send_signal(signal.SIGINT)
            self.assertEqual(self.studio.wait(timeout=30), 0)
            self.studio.stdout.close()
            self.studio.stderr.close()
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

    def choose(self, index):
        """Clicks the list's entry `index`, brought into view."""
        entry = self.browser.find_elements(By.CSS_SELECTOR, '#items [role="option"]')[index]
        self.browser.execute_script("arguments[0].scrollIntoView({block: 'center'})", entry)
        entry.find_element(By.CSS_SELECTOR, ".kind").click()
        return entry

    def retype(self, field, text):
        """Replaces what a field holds as a person would: select all, then type."""
        field.send_keys(Keys.CONTROL, "a", Keys.NULL, text or Keys.DELETE)

    def item_count(self):
        return len(self.browser.find_elements(By.CSS_SELECTOR, "#items li"))

    def add_picture(self, name):
        before = self.item_count()
        self.find('input[type="file"][name="picture"]').send_keys(os.path.join(self.inbox, name))
        self.wait_for(lambda: self.item_count() == before + 1, f"{name} in the list")

    # ---- the test ----

    def test_a_show_made_in_the_page_builds_as_gtbmake_builds_it(self):
        browser = self.browser
        self.open_studio()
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
        drawn = read_bytes(os.path.join(self.inbox, "drawn", "0001.gtb")).hex()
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
        saved = read_text(os.path.join(self.work, "shop.toml"))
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
                self.assertEqual(read_bytes(os.path.join(built, name)),
                                 read_bytes(os.path.join(self.work, "check", name)), name)
        self.assertEqual(browser.get_log("browser"), [])


    def test_a_stand_in_on_the_studios_port_gets_nothing_of_the_show(self):
        self.open_studio()
        self.button("Text").click()
        text = self.find('textarea[name="text"]')
        text.clear()
        text.send_keys("Secret plans")
        self.wait_for_preview(gtbmake_files(self.inbox, "-text", "Secret plans")[0], "the text's preview")

        # The studio stops; another program takes its port and answers
        # everything as the studio would, unsigned.
        self.studio.send_signal(signal.SIGINT)
        self.assertEqual(self.studio.wait(timeout=30), 0)
        self.studio.stdout.close()
        self.studio.stderr.close()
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

        stand_in = http.server.ThreadingHTTPServer((self.host_ip, self.port), StandIn)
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

    # ---- what a field shows is what is saved ----

    def invalid_sentence(self, field):
        """The sentence that marks a field as holding a value not taken, or None."""
        return self.browser.execute_script("""
            const field = arguments[0];
            if (field.getAttribute("aria-invalid") !== "true") return null;
            const texts = field.getAttribute("aria-describedby").split(/\\s+/)
                .map(id => document.getElementById(id).innerText);
            return texts.find(text => text.includes("takes")) ?? null;""", field)

    def test_every_number_field_saves_only_what_it_shows(self):
        self.open_studio('[[item]]\ntext = "Hi"\nspeed = 30\ndelay = 700\n\n[[item]]\npause = 500\nrepeat = 2\n\n'
                         '[[item]]\npicture = "inbox/Ramp Picture.pgm"\n', "Opened shop.toml")
        before = read_text(os.path.join(self.work, "shop.toml"))
        kinds = {0: ["repeat", "lines", "speed", "step", "hold", "delay"], 1: ["pause", "repeat"],
                 2: ["repeat", "delay"]}
        for place, names in kinds.items():
            self.choose(place)
            for name in names:
                field = self.find(f'#item-form [name="{name}"]')
                for wrong in ["1.5", "-3", "0", "99999999999999999999", "abc"]:
                    if wrong == "0" and name in ("pause", "delay", "hold"):
                        continue  # a zero delay is taken
                    if wrong == "1.5" and name == "speed":
                        continue  # a speed may have a point
                    self.retype(field, wrong)
                    sentence = self.invalid_sentence(field)
                    self.assertIsNotNone(sentence, f"{name} = {wrong} is not marked")
                    self.assertTrue(sentence.startswith(name.capitalize() + " takes "), sentence)
                    self.button("Save").click()
                    self.wait_for(lambda: self.find("#status").text.startswith(f"Not saved: item {place + 1}"),
                                  f"the save refused for {name} = {wrong}")
                    self.assertIn(name.capitalize(), self.find("#status").text)
                    self.assertEqual(read_text(os.path.join(self.work, "shop.toml")), before)
                self.retype(field, {"repeat": "2" if place == 1 else "1", "pause": "500"}.get(name, ""))
        self.button("Save").click()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the save")
        saved = read_text(os.path.join(self.work, "shop.toml"))
        self.assertNotIn("speed", saved)
        self.assertNotIn("delay", saved)
        self.assertIn("pause = 500\n", saved)
        subprocess.run([MAKER, "-show", "shop.toml", "-q"], cwd=self.work, check=True)

    def test_a_save_over_a_file_that_changed_on_disk_is_refused(self):
        self.open_studio("[[item]]\npause = 500\n", "Opened shop.toml")
        with open(os.path.join(self.work, "shop.toml"), "w") as file:
            file.write("[[item]]\npause = 700\n")
        self.button("Text").click()
        self.browser.switch_to.active_element.send_keys("Hello!")  # a new text's field, focused
        self.button("Save").click()
        self.wait_for(lambda: "changed on disk" in self.find("#status").text, "the refusal")
        self.assertEqual(read_text(os.path.join(self.work, "shop.toml")), "[[item]]\npause = 700\n")
        self.button("Load from disk").click()
        self.wait_for(lambda: self.item_count() == 1, "the show from disk")
        self.assertEqual(self.find('#item-form [name="pause"]').get_attribute("value"), "700")
        self.button("Text").click()
        self.browser.switch_to.active_element.send_keys("Hello!")
        with open(os.path.join(self.work, "shop.toml"), "w") as file:
            file.write("[[item]]\npause = 900\n")
        self.button("Save").click()
        self.wait_for(lambda: self.button("Overwrite").is_displayed(), "the choice")
        self.button("Overwrite").click()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the overwrite")
        self.assertIn('text = "Hello!"', read_text(os.path.join(self.work, "shop.toml")))

    def test_work_is_never_silently_lost(self):
        shutil.copy(os.path.join(EXAMPLES, "heart.xbm"), self.inbox)
        self.open_studio('[[item]]\npicture = "inbox/heart.xbm"\n', "Opened shop.toml")
        self.assertFalse(self.find("#undo").is_enabled(), "nothing to undo yet")
        self.assertFalse(self.find("#redo").is_enabled())
        # The bytes view lists the shown frame as xbm2gtb lists its file.
        self.choose(0)
        listed = subprocess.run([os.path.join(os.path.dirname(MAKER), "xbm2gtb"), "heart.xbm", "-delay", "1000"],
                                cwd=self.inbox, check=True, capture_output=True, text=True).stdout.splitlines()[2:14]
        self.find("#bytes-view summary").click()
        shown = lambda: [line.rstrip() for line in self.find("#bytes").get_attribute("textContent").splitlines()]
        # The converter's last pixel line ends the listing; here the delay's line follows it.
        self.wait_for(lambda: [line.rstrip(",") for line in shown()[:12]] == [line.rstrip(", ") for line in listed],
                      "the bytes as xbm2gtb lists them")
        self.assertEqual(shown()[12], "0xe8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00")
        # A value the table does not take is said beside the board.
        self.retype(self.find('#item-form [name="repeat"]'), "99999")
        self.wait_for(lambda: "The board shows the last value taken." in self.find("#problem").text, "the sentence")
        self.retype(self.find('#item-form [name="repeat"]'), "2")
        self.wait_for(lambda: self.find("#problem").text == "", "the field right again")
        self.assertTrue(self.find("#undo").is_enabled())
        # Another tab saves first: this tab's save is refused, and says
        # what each way out discards.
        first = self.browser.current_window_handle
        self.browser.switch_to.new_window("tab")
        self.browser.get(self.address)
        self.wait_for(lambda: "Opened shop.toml" in self.find("#status").text, "the second tab")
        self.button("Pause").click()
        self.button("Save").click()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the other tab's save")
        saved = read_text(os.path.join(self.work, "shop.toml"))
        self.browser.close()
        self.browser.switch_to.window(first)
        self.button("Save").click()
        self.wait_for(lambda: self.button("Overwrite").is_displayed(), "the conflict")
        self.assertIn("Overwrite saves this page's show and discards the changes saved elsewhere",
                      self.find("#conflict-text").text)
        self.assertEqual(read_text(os.path.join(self.work, "shop.toml")), saved)
        # A reload keeps the unsaved edits, and offers them back.
        self.browser.refresh()
        self.wait_for(lambda: self.find("#unsaved-offer").is_displayed(), "the kept edits offered")
        self.assertEqual(self.item_count(), 2, "the show as saved elsewhere, first")
        self.button("Restore them").click()
        self.wait_for(lambda: self.item_count() == 1, "the kept edits back")
        self.choose(0)
        self.assertEqual(self.find('#item-form [name="repeat"]').get_attribute("value"), "2")
        # Load from disk asks first (the test's browser says yes), and Undo
        # brings the page's show back.
        self.button("Save").click()
        self.wait_for(lambda: self.button("Load from disk").is_displayed(), "the conflict again")
        self.button("Load from disk").click()
        self.wait_for(lambda: self.item_count() == 2, "the show from disk")
        self.button("Undo").click()
        self.wait_for(lambda: self.item_count() == 1, "the page's show back")

    # ---- the controls beside the preview ----

    def in_view(self, element):
        return self.browser.execute_script("""
            const box = arguments[0].getBoundingClientRect();
            return box.width > 0 && box.top >= 0 && box.left >= 0 &&
                   box.bottom <= window.innerHeight && box.right <= window.innerWidth;""", element)

    def test_the_board_and_its_controls_are_in_view_together(self):
        drawing = "[[item]]\ndrawing = '''\n" + "\n".join(["." * 48] * 16) + "\n'''\n"
        items = '[[item]]\npicture = "inbox/Ramp Picture.pgm"\n\n' + "".join(
            f'[[item]]\ntext = "Item {n}"\n\n' for n in range(28)) + drawing
        self.open_studio(items, "Opened shop.toml")
        for width, height in [(1400, 900), (1280, 720), (1000, 700)]:
            self.browser.set_window_size(width, height)
            # Any item picked, however far down the list: the board, the
            # threshold beside it and Save stay where they are.
            for index in [0, 25, 12]:
                self.choose(index)
                self.assertTrue(self.in_view(self.find("#preview")), f"the board at {width} x {height}, item {index}")
                self.assertTrue(self.in_view(self.find("#save")), f"Save at {width} x {height}, item {index}")
            self.choose(0)
            self.wait_for(lambda: self.find("[data-original]").get_attribute("src"), "the original picture")
            for element in [self.find("#preview"), self.find('[name="threshold"]'), self.find("[data-original]"),
                            self.find("#save")]:
                self.assertTrue(self.in_view(element), f"{element.get_attribute('id') or element.tag_name} "
                                                       f"out of view at {width} x {height}")
            self.choose(29)
            self.assertTrue(self.in_view(self.find('[data-columns="48"]')), f"the drawing at {width} x {height}")
            self.assertEqual(self.browser.execute_script("return window.scrollY"), 0, "the page itself scrolled")
        # A narrow screen: the list first, then the item or the board at a switch.
        self.browser.set_window_size(400, 800)
        self.assertTrue(self.find("#items").is_displayed())
        self.assertFalse(self.find("#preview").is_displayed())
        self.choose(0)
        self.button("Board").click()
        self.assertTrue(self.in_view(self.find("#preview")), "the board on its own view")
        self.assertTrue(self.in_view(self.find('[name="threshold"]')), "the threshold beside the board")
        self.assertFalse(self.find("#items").is_displayed())
        self.button("Item").click()
        self.assertTrue(self.find('#item-form [name="repeat"]').is_displayed())
        self.assertLessEqual(self.browser.execute_script("return document.documentElement.scrollWidth"),
                             self.browser.execute_script("return window.innerWidth"), "the page overflows sideways")
        self.button("List").click()
        self.assertTrue(self.find("#items").is_displayed())

    # ---- errors in the right place ----

    def test_an_items_error_names_it_and_the_show_plays_the_rest(self):
        self.open_studio('[[item]]\npause = 300\n\n[[item]]\ntext = "One"\n\n[[item]]\ntext = "Two"\n\n'
                         '[[item]]\npicture = "inbox/gone.png"\n\n[[item]]\ntext = "Three"\n', "Opened shop.toml")
        entries = self.browser.find_elements(By.CSS_SELECTOR, '#items [role="option"]')
        self.choose(3)
        self.wait_for(lambda: self.find("#problem").text.startswith("item 4: "), "the error on item 4")
        self.wait_for(lambda: entries[3].get_attribute("data-broken") == "true", "item 4 marked")
        # A text that can't be set keeps its old preview, marked as old.
        self.choose(1)
        one = gtbmake_files(self.inbox, "-text", "One")[0]
        self.wait_for_preview(one, "the text's preview")
        text = self.find('#item-form [name="text"]')
        text.send_keys("\U000F0041")
        self.wait_for(lambda: self.find("#problem").text.startswith("item 2: no font has"), "the text's error")
        self.assertEqual(self.find("#preview").get_attribute("data-stale"), "true")
        self.assertEqual(self.preview_bytes(), one)
        text.send_keys(Keys.BACKSPACE)
        self.wait_for(lambda: self.find("#preview").get_attribute("data-stale") == "false", "the preview anew")
        # The whole show plays all but the broken item, and says which.
        self.find('input[name="scope"][value="show"]').click()
        self.wait_for(lambda: "item 4 can't be shown" in self.find("#problem").text, "the broken item named")
        self.wait_for(lambda: "of 4" in self.find("#frame-info").text, "the other items' frames")
        self.button("Next frame").click()
        self.button("Next frame").click()
        self.wait_for(lambda: entries[2].get_attribute("aria-current") == "true", "the playing item marked")
        self.choose(4)
        self.wait_for(lambda: self.find("#preview").get_attribute("data-frame") == "3", "the jump to item 5")

    # ---- editing a show ----

    def test_a_show_is_edited_with_keys_undo_and_its_own_settings(self):
        self.open_studio('[[item]]\npicture = "inbox/Ramp Picture.pgm"\nthreshold = 30\ndither = "bayer"\n',
                         "Opened shop.toml")
        # A new text: the focus is in its text, and the list reads as a listbox.
        self.button("Text").click()
        self.assertEqual(self.browser.switch_to.active_element.get_attribute("name"), "text")
        self.assertEqual(self.find("#items").get_attribute("role"), "listbox")
        self.assertEqual(self.item_count(), 2)
        # Delete removes the selected item; Undo brings it back, Redo again.
        self.find('#items [aria-selected="true"]').click()
        self.find('#items [aria-selected="true"]').send_keys(Keys.DELETE)
        self.wait_for(lambda: self.item_count() == 1, "the item removed")
        self.button("Undo").click()
        self.wait_for(lambda: self.item_count() == 2, "the item back")
        self.button("Redo").click()
        self.wait_for(lambda: self.item_count() == 1, "the item removed again")
        # The picture is replaced, its options kept.
        self.choose(0)
        self.button("Replace picture").click()
        self.find("#replacement-file").send_keys(os.path.join(self.inbox, "spinner.gif"))
        self.wait_for(lambda: "spinner" in self.find("#items .source").text, "the new picture")
        self.assertEqual(self.find('#item-form [name="dither"]').get_attribute("value"), "bayer")
        # The show's own settings.
        self.find("#show-settings summary").click()
        output = self.find('#show-form [name="output"]')
        # A folder whose parent is not there is refused as typed, as Build would.
        output.send_keys("built/deep")
        self.wait_for(lambda: output.get_attribute("aria-invalid") == "true", "the output refused")
        error = self.find("#" + output.get_attribute("aria-describedby").split()[-1])
        self.assertEqual(error.text, "Output: there is no folder built beside the show for built/deep to go in; "
                                     "make it first, or name a folder beside the show.")
        self.retype(output, "built")
        self.wait_for(lambda: output.get_attribute("aria-invalid") == "false", "the output taken")
        self.find('#show-form [name="inverse"]').click()
        # Ctrl+S saves.
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the save by Ctrl+S")
        saved = read_text(os.path.join(self.work, "shop.toml"))
        self.assertIn('output = "built"', saved)
        self.assertIn("[defaults]\ninverse = true", saved)
        self.assertIn('animation = "shop-pictures/spinner.gif"\nthreshold = 30\ndither = "bayer"', saved)

    # ---- effects ----

    def stepped_frames(self, count):
        """The preview's frames, stepped through once with "Next frame" from
        where it stands, put back in playing order. The steps run in the
        page, each waiting for the frame it asked for."""
        shown, start = self.browser.execute_async_script("""
            const [count, done] = arguments;
            const preview = document.querySelector("#preview");
            const next = [...document.querySelectorAll("button")].find(b => b.textContent.trim() === "Next frame");
            const shown = [];
            const step = () => {
              if (shown.length === count) return done([shown, Number(preview.dataset.frame)]);
              shown.push(preview.dataset.bytes);
              const before = preview.dataset.frame;
              next.click();
              const arrived = () => count === 1 || preview.dataset.frame !== before ? step() : requestAnimationFrame(arrived);
              arrived();
            };
            step();""", count)
        return shown[count - start:] + shown[:count - start] if start else shown

    def test_each_effect_previews_the_frames_gtbmake_makes(self):
        self.open_studio('[[item]]\ntext = "Hi"\nstep = 4\n', "Opened shop.toml")
        self.choose(0)
        self.wait_for_preview(gtbmake_files(self.inbox, "-text", "Hi")[0], "the still text")
        self.assertEqual(self.button("Play").get_attribute("aria-pressed"), "false")
        effect = Select(self.find('#item-form select[name="effect"]'))
        for name in ["scroll-left", "scroll-right", "scroll-up", "scroll-down", "blink", "wipe", "laser", "snow"]:
            with self.subTest(effect=name):
                expected = gtbmake_files(self.inbox, "-text", "Hi", "-step", "4", "-effect", name)
                effect.select_by_value(name)
                self.wait_for(lambda: f"of {len(expected)} " in self.find("#frame-info").text,
                              f"{name}'s {len(expected)} frames")
                self.assertEqual(self.stepped_frames(len(expected)), expected)
        # The marquee runs round it, in the preview as in gtbmake.
        effect.select_by_value("none")
        self.find('#item-form input[name="marquee"]').click()
        border = gtbmake_files(self.inbox, "-text", "Hi", "-step", "4", "-marquee")
        self.wait_for(lambda: f"of {len(border)} " in self.find("#frame-info").text, "the marquee's frames")
        self.assertEqual(self.stepped_frames(len(border)), border)

    def test_the_preview_downloads_as_gtbview_writes_it(self):
        self.open_studio('[[item]]\ntext = "Hi"\neffect = "wipe"\nstep = 6\n\n[[item]]\npause = 500\n',
                         "Opened shop.toml")
        downloads = os.path.join(self.work, "downloads")
        os.makedirs(downloads)
        self.browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        def downloaded(name):
            path = os.path.join(downloads, name)
            self.wait_for(lambda: os.path.exists(path), f"{name} downloaded")
            return read_bytes(path)
        self.choose(0)
        self.wait_for(lambda: "of " in self.find("#frame-info").text, "the item's frames")
        self.button("Download GIF").click()
        files = os.path.join(self.work, "item")
        os.makedirs(files)
        subprocess.run([MAKER, "-text", "Hi", "-effect", "wipe", "-step", "6", "-o", files + "/", "-q"],
                       cwd=self.work, check=True)
        subprocess.run([VIEWER, "-gif", "item.gif", files], cwd=self.work, check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(downloaded("shop-item-1.gif"), read_bytes(os.path.join(self.work, "item.gif")))
        self.find('input[name="scope"][value="show"]').click()
        self.button("Download WebP").click()
        subprocess.run([VIEWER, "-webp", "show.webp", "shop.toml"], cwd=self.work, check=True,
                       stdout=subprocess.DEVNULL)
        self.assertEqual(downloaded("shop.webp"), read_bytes(os.path.join(self.work, "show.webp")))
        self.assertEqual(self.find("#status").text, "Made shop.webp.")

    # ---- drawing ----

    def cell_offset(self, row, column):
        """Where pixel (row, column)'s centre is, from the board's centre."""
        grid = self.find('[data-columns="48"][data-rows="16"]')
        width, height = grid.size["width"], grid.size["height"]
        return grid, (column + 0.5) * width / 48 - width / 2, (row + 0.5) * height / 16 - height / 2

    def lit_cells(self):
        """The preview's lit pixels, as (row, column) pairs."""
        data = bytes.fromhex(self.preview_bytes() or "00" * 104)
        return {(r, c) for r in range(16) for c in range(48) if data[2 * c + r // 8] >> (r % 8) & 1}

    def click_cell(self, row, column):
        grid, x, y = self.cell_offset(row, column)
        ActionChains(self.browser).move_to_element_with_offset(grid, x, y).click().perform()

    def drag_cells(self, start, end):
        grid, x0, y0 = self.cell_offset(*start)
        _, x1, y1 = self.cell_offset(*end)
        ActionChains(self.browser).move_to_element_with_offset(grid, x0, y0).click_and_hold() \
            .move_to_element_with_offset(grid, x1, y1).release().perform()

    def test_each_tool_draws_the_pixels_it_should_and_frames_build_exactly(self):
        self.open_studio('[[item]]\ntext = "Hi"\n', "Opened shop.toml")
        self.button("Drawing").click()
        self.wait_for(lambda: self.find("#grid").is_displayed(), "the drawing editor")
        self.assertTrue(self.find("#onion").is_selected(), "the onion skin is on by default")
        expected = set()
        # Pencil lights, the eraser clears.
        self.button("Pencil").click()
        for cell in [(0, 20), (0, 22)]:
            self.click_cell(*cell)
            expected.add(cell)
        self.button("Eraser").click()
        self.click_cell(0, 22)
        expected.discard((0, 22))
        # A line from corner to corner: the integer line algorithm's pixels.
        self.button("Line").click()
        self.drag_cells((0, 0), (15, 47))
        for column in range(48):
            expected.add(((2 * column * 15 + 47) // (2 * 47), column))
        # A rectangle's outline, a filled one, and the fill of the first's inside.
        self.button("Rectangle").click()
        self.drag_cells((9, 2), (14, 12))
        expected |= {(r, c) for r in range(9, 15) for c in range(2, 13) if r in (9, 14) or c in (2, 12)}
        self.button("Filled rectangle").click()
        self.drag_cells((3, 44), (1, 38))
        expected |= {(r, c) for r in range(1, 4) for c in range(38, 45)}
        self.button("Fill").click()
        self.assertEqual(self.button("Fill").get_attribute("aria-pressed"), "true")
        self.click_cell(11, 7)
        expected |= {(r, c) for r in range(10, 14) for c in range(3, 12)}
        # Keys choose tools, and say which.
        timings = {}
        for key, tool in [("p", "Pencil"), ("e", "Eraser"), ("l", "Line"), ("r", "Rectangle"), ("f", "Fill")]:
            timings[key] = self.browser.execute_script(
                "const t0 = performance.now();"
                "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: arguments[0], bubbles: true}));"
                "return performance.now() - t0;", key)
            self.assertEqual(self.button(tool).get_attribute("aria-pressed"), "true", key)
        self.button("Pencil").click()
        # A click's pixel, from the press to the board drawn.
        grid, _, _ = self.cell_offset(15, 0)
        shown = self.browser.execute_async_script(
            "const [grid, done] = [arguments[0], arguments[arguments.length - 1]];"
            "const box = grid.getBoundingClientRect();"
            "const at = {clientX: box.left + 0.5 * box.width / 48, clientY: box.top + 15.5 * box.height / 16,"
            "            pointerId: 7, bubbles: true};"
            "const t0 = performance.now();"
            "grid.dispatchEvent(new PointerEvent('pointerdown', at));"
            "grid.dispatchEvent(new PointerEvent('pointerup', at));"
            "const drawn = performance.now() - t0;"
            "requestAnimationFrame(() => done([drawn, performance.now() - t0]));", grid)
        expected.add((15, 0))
        print(f"\nclick to pixel drawn {shown[0]:.1f} ms, to the next paint {shown[1]:.1f} ms; "
              f"key to tool {max(timings.values()):.2f} ms at most", file=sys.stderr)
        # A second frame, drawn over the first's onion skin, and a delay each.
        self.button("New frame").click()
        self.wait_for(lambda: len(self.browser.find_elements(By.CSS_SELECTOR, "#timeline li[data-frame]")) == 2,
                      "the second frame")
        self.click_cell(8, 8)
        self.browser.find_elements(By.CSS_SELECTOR, '#timeline input[name="frame-delay"]')[0].send_keys("300")
        self.retype(self.browser.find_elements(By.CSS_SELECTOR, '#timeline input[name="frame-delay"]')[1], "700")
        self.assertEqual([entry.get_attribute("data-frame") for entry in
                          self.browser.find_elements(By.CSS_SELECTOR, "#timeline li")], ["0", "1"])
        # Duplicated and deleted again: the frames as they were.
        self.button("Duplicate frame").click()
        self.wait_for(lambda: len(self.browser.find_elements(By.CSS_SELECTOR, "#timeline li")) == 3, "a copy")
        self.button("Delete frame").click()
        self.wait_for(lambda: len(self.browser.find_elements(By.CSS_SELECTOR, "#timeline li")) == 2, "the copy gone")
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the save")
        def rows(cells):
            return "\n".join("".join("#" if (r, c) in cells else "." for c in range(48)) for r in range(16))
        quotes = "'" * 3
        saved = read_text(os.path.join(self.work, "shop.toml"))
        self.assertIn(f"drawing = [\n{quotes}\n{rows(expected)}\n{quotes},\n{quotes}\n{rows({(8, 8)})}\n{quotes},\n]\n"
                      "delay = [300, 700]\n", saved)
        # The build: each frame's bytes exactly, with its delay.
        self.button("Build").click()
        self.wait_for(lambda: self.find("#status").text.startswith("Built"), "the build")
        def display_file(cells, delay):
            data = bytearray(96)
            for r, c in cells:
                data[2 * c + r // 8] |= 1 << (r % 8)
            return bytes(data) + delay.to_bytes(8, "little")
        built = os.path.join(self.work, "shop")
        names = sorted(name for name in os.listdir(built) if not name.startswith("."))
        self.assertEqual([read_bytes(os.path.join(built, name)) for name in names][-2:],
                         [display_file(expected, 300), display_file({(8, 8)}, 700)])

    def test_a_word_is_stamped_and_a_selection_moved_and_pasted_on_another_frame(self):
        self.open_studio('[[item]]\ntext = "Hi"\n', "Opened shop.toml")
        self.button("Drawing").click()
        self.wait_for(lambda: self.find("#grid").is_displayed(), "the drawing editor")
        # The word as gtbmake sets it in 5x8, its ink's box placed at the click.
        still = bytes.fromhex(gtbmake_files(self.inbox, "-text", "Hi", "-font", "5x8")[0])
        ink = {(r, c) for r in range(16) for c in range(48) if still[2 * c + r // 8] >> (r % 8) & 1}
        top, left = min(r for r, _ in ink), min(c for _, c in ink)
        word = {(r - top, c - left) for r, c in ink}
        self.find("#stamp-text").send_keys("Hi")
        Select(self.find("#stamp-font")).select_by_value("5x8")
        self.wait_for(lambda: self.button("Text stamp").get_attribute("aria-pressed") == "true", "the text tool")
        self.click_cell(2, 3)
        placed = {(r + 2, c + 3) for r, c in word}
        # Selected, moved 6 rows down and 20 columns right by dragging inside.
        height, width = max(r for r, _ in word) + 1, max(c for _, c in word) + 1
        self.button("Select").click()
        self.drag_cells((2, 3), (2 + height - 1, 3 + width - 1))
        self.drag_cells((3, 4), (9, 24))
        moved = {(r + 6, c + 20) for r, c in placed}
        # Copied onto a new frame, at the same place.
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
        self.button("New frame").click()
        self.find("#grid").click()
        self.button("Select").click()
        self.drag_cells((8, 23), (8, 23))
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL).perform()
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the save")
        def rows(cells):
            return "\n".join("".join("#" if (r, c) in cells else "." for c in range(48)) for r in range(16))
        quotes = "'" * 3
        pasted = {(r + 8 - 8, c + 23 - 23) for r, c in moved}
        self.assertIn(f"drawing = [\n{quotes}\n{rows(moved)}\n{quotes},\n{quotes}\n{rows(pasted)}\n{quotes},\n]\n",
                      read_text(os.path.join(self.work, "shop.toml")))

    def test_the_new_tools_draw_mirrored_wide_and_zoomed_and_undo(self):
        self.open_studio('[[item]]\ntext = "Hi"\n', "Opened shop.toml")
        self.button("Drawing").click()
        self.wait_for(lambda: self.find("#grid").is_displayed(), "the drawing editor")
        expected = set()
        # A filled ellipse dragged over a box of 7 rows and 9 columns, from
        # its bottom-right corner; an ellipse's rim beside it.
        self.button("Filled ellipse").click()
        self.drag_cells((6, 8), (0, 0))
        shape = ["..#####..", ".#######.", "#########", "#########", "#########", ".#######.", "..#####.."]
        expected |= {(r, c) for r in range(7) for c in range(9) if shape[r][c] == "#"}
        self.button("Ellipse").click()
        self.drag_cells((0, 10), (6, 18))
        rim = ["..#####..", ".#.....#.", "#.......#", "#.......#", "#.......#", ".#.....#.", "..#####.."]
        expected |= {(r, c + 10) for r in range(7) for c in range(9) if rim[r][c] == "#"}
        # The pencil at size 3, mirrored both ways: four squares of 9.
        Select(self.find("#pen-size")).select_by_value("3")
        Select(self.find("#mirror")).select_by_value("both")
        self.button("Pencil").click()
        self.click_cell(12, 24)
        for r, c in [(12, 24), (12, 23), (3, 24), (3, 23)]:
            expected |= {(r + dr, c + dc) for dr in (-1, 0, 1) for dc in (-1, 0, 1)}
        # Undo takes the last stroke back, mirrored squares and all; Redo
        # brings it again.
        self.button("Undo").click()
        self.wait_for(lambda: self.lit_cells() == expected - {(r, c) for r in range(2, 14) for c in range(22, 26)},
                      "the stroke undone")
        self.button("Redo").click()
        self.wait_for(lambda: self.lit_cells() == expected, "the stroke again")
        # Zoomed, the board is larger in its own frame, and a click still
        # lands on the cell under it.
        self.button("Zoom in").click()
        self.assertEqual(self.find("#grid").get_attribute("data-zoom"), "2")
        Select(self.find("#mirror")).select_by_value("none")
        Select(self.find("#pen-size")).select_by_value("1")
        self.browser.execute_script(
            "const grid = arguments[0], box = grid.getBoundingClientRect();"
            "const at = {clientX: box.left + 27.5 * box.width / 48, clientY: box.top + 15.5 * box.height / 16,"
            "            pointerId: 9, bubbles: true};"
            "grid.dispatchEvent(new PointerEvent('pointerdown', at));"
            "grid.dispatchEvent(new PointerEvent('pointerup', at));", self.find("#grid"))
        expected.add((15, 27))
        self.wait_for(lambda: self.lit_cells() == expected, "the pixel drawn zoomed")
        self.button("Zoom out").click()
        self.assertEqual(self.find("#grid").get_attribute("data-zoom"), "1")

    def test_a_gallery_entry_is_found_added_shown_and_made_a_drawing(self):
        self.open_studio('[[item]]\ntext = "Hi"\n', "Opened shop.toml")
        self.choose(0)
        self.button("Gallery").click()
        self.wait_for(lambda: self.find("#gallery").is_displayed(), "the gallery")
        entries = self.browser.find_elements(By.CSS_SELECTOR, "#gallery [data-gallery]")
        self.assertGreaterEqual(len(entries), 52)
        self.find("#gallery-search").send_keys("weather")
        shown = lambda: [e.get_attribute("data-gallery") for e in entries if e.is_displayed()]
        self.wait_for(lambda: "sun" in shown() and "heart" not in shown(), "the weather entries alone")
        self.retype(self.find("#gallery-search"), "beating")
        self.wait_for(lambda: shown() == ["beating-heart"], "one entry")
        self.find('[data-gallery="beating-heart"]').click()
        self.wait_for(lambda: self.item_count() == 2, "the entry added")
        expected = gtbmake_files(self.inbox, "-gallery", "beating-heart")
        self.wait_for(lambda: f"of {len(expected)} " in self.find("#frame-info").text, "its frames")
        self.assertEqual(self.stepped_frames(len(expected)), expected)
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
        self.wait_for(lambda: self.find("#status").text == "Saved shop.toml.", "the save")
        self.assertIn('[[item]]\ngallery = "beating-heart"\n', read_text(os.path.join(self.work, "shop.toml")))
        # Edit as drawing: the person's own drawing, frames and delays alike.
        self.button("Edit as drawing").click()
        self.wait_for(lambda: self.item_count() == 3, "the drawing after it")
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#timeline li[data-frame]")), len(expected))
        self.assertEqual(self.stepped_frames(len(expected)), expected)

    def test_any_item_can_be_touched_up_as_a_drawing(self):
        self.open_studio('[[item]]\ntext = "Hi"\neffect = "wipe"\nstep = 8\n', "Opened shop.toml")
        self.choose(0)
        expected = gtbmake_files(self.inbox, "-text", "Hi", "-effect", "wipe", "-step", "8")
        self.wait_for(lambda: f"of {len(expected)} " in self.find("#frame-info").text, "the item's frames")
        self.button("Edit as drawing").click()
        self.wait_for(lambda: self.item_count() == 2, "the drawing after it")
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#timeline li[data-frame]")), len(expected))
        self.wait_for(lambda: f"of {len(expected)} " in self.find("#frame-info").text, "the drawing's frames")
        self.assertEqual(self.stepped_frames(len(expected)), expected)

    # ---- a readable list ----

    def test_undoing_a_default_renders_the_items_again(self):
        """Undo keeps an item's frames only while nothing they came from
        changed: a default taken back renders the items once more."""
        self.open_studio('[[item]]\ntext = "Hi"\n', "Opened shop.toml")
        plain = gtbmake_files(self.inbox, "-text", "Hi")[0]
        self.wait_for_preview(plain, "the text's preview")
        self.find("#show-settings summary").click()
        self.find('#show-form [name="inverse"]').click()
        self.wait_for_preview(gtbmake_files(self.inbox, "-text", "Hi", "-inverse")[0], "the inverse preview")
        self.button("Undo").click()
        self.wait_for_preview(plain, "the text as it was")

    def test_the_list_reads_well(self):
        os.makedirs(os.path.join(self.inbox, "a-folder-with-a-long-name"))
        shutil.copy(os.path.join(self.inbox, "Ramp Picture.pgm"), os.path.join(self.inbox, "a-folder-with-a-long-name"))
        self.open_studio('[[item]]\ntext = "A message much longer than the display"\nrepeat = 3\n\n'
                         '[[item]]\npicture = "inbox/a-folder-with-a-long-name/Ramp Picture.pgm"\n',
                         "Opened shop.toml")
        entries = self.browser.find_elements(By.CSS_SELECTOR, '#items [role="option"]')
        self.wait_for(lambda: "(" in entries[0].find_element(By.CSS_SELECTOR, ".time").text, "the time")
        self.assertRegex(entries[0].find_element(By.CSS_SELECTOR, ".time").text, r"^\d+\.\d s \(\d+\.\d s × 3\)$")
        lit = self.browser.execute_script("""
            const canvas = arguments[0], context = canvas.getContext('2d');
            const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let lit = 0;
            for (let i = 0; i < data.length; i += 4) lit += data[i] > 80 ? 1 : 0;
            return lit;""", entries[0].find_element(By.CSS_SELECTOR, "canvas"))
        self.assertGreater(lit, 0, "a scroll's thumbnail shows its text")
        self.assertTrue(entries[1].find_element(By.CSS_SELECTOR, ".source").text.endswith("Ramp Picture.pgm"))

    # ---- large shows ----

    def test_a_long_build_says_how_far_it_is_and_stops_leaving_nothing(self):
        self.open_studio("".join(f'[[item]]\ntext = "A message that scrolls along the display, number {n}"\n'
                                 f"repeat = 10\n\n" for n in range(6)), "Opened shop.toml")
        self.button("Build").click()
        quick = WebDriverWait(self.browser, 60, poll_frequency=0.02)
        quick.until(lambda _: re.search(r"^Building: writing file \d+ of 26760", self.find("#upload-text").text))
        self.button("Stop").click()
        self.wait_for(lambda: self.find("#status").text == "Build stopped: no file was written or changed.",
                      "the build to stop")
        self.assertTrue(self.find("#upload-progress").get_attribute("hidden") is not None)
        built = os.path.join(self.work, "shop")
        self.assertEqual(os.listdir(built) if os.path.exists(built) else [], [])
        # The refusal the stop asked for is the only thing the page logged.
        logged = [entry["message"] for entry in self.browser.get_log("browser")]
        self.assertEqual([message for message in logged if "/api/build" not in message or "409" not in message], [])


    def test_a_show_of_500_items_answers_at_once(self):
        self.open_studio("".join(f'[[item]]\ntext = "Item {n}"\n\n' for n in range(500)), "Opened shop.toml")
        entries = self.browser.find_elements(By.CSS_SELECTOR, '#items [role="option"]')
        self.assertEqual(len(entries), 500)
        self.choose(420)
        self.wait_for_preview(gtbmake_files(self.inbox, "-text", "Item 420")[0], "item 421's preview")
        # One more item changes the list by one entry: the others are the
        # same elements, their tools renumbered after the new one.
        self.browser.execute_script("arguments[0].kept = true; arguments[1].kept = true", entries[0], entries[450])
        self.button("Text").click()
        self.wait_for(lambda: self.item_count() == 501, "the new entry")
        self.assertEqual(self.browser.switch_to.active_element.get_attribute("name"), "text")
        after = self.browser.find_elements(By.CSS_SELECTOR, '#items [role="option"]')
        self.assertTrue(self.browser.execute_script("return arguments[0].kept && arguments[1].kept", after[0], after[451]))
        self.assertEqual(after[421].get_attribute("aria-selected"), "true")
        self.assertEqual([after[place].find_element(By.CSS_SELECTOR, "button").get_attribute("aria-label")
                          for place in (420, 421, 422)],
                         ["Move item 421 up", "Move item 422 up", "Move item 423 up"])

def load_tests(loader, tests, pattern):
    """With "--shard K/N" the K-th of N shares of the tests (by name), so
    that the test command runs the shares side by side."""
    shard = next((arg for arg in sys.argv[5:] if arg.startswith("--shard=")), None)
    if shard is None:
        return tests
    part, parts = (int(number) for number in shard.split("=")[1].split("/"))
    names = sorted(loader.getTestCaseNames(StudioPage))
    return unittest.TestSuite(StudioPage(name) for k, name in enumerate(names) if k % parts == part - 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + [arg for arg in sys.argv[5:] if not arg.startswith("--shard=")],
                  verbosity=2)
