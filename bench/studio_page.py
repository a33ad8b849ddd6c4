#!/usr/bin/python3
"""Times gtbstudio's page in headless Chromium, as a person uses it: the
threshold slider moved on a 24-megapixel JPEG, from the move to the new
board drawn; a 100-frame GIF added through the file field, from the choice
to its first preview; a 500-item show, from loading the page to every item
listed, and one more text added, from the click to its field ready; a
300-item show's whole preview, from choosing it to its frames shown.
Prints a table; nothing is asserted.
Usage: studio_page.py GTBSTUDIO WORK_FOLDER MOVES
(WORK_FOLDER holds photo.jpg and anim.gif)"""
import os
import re
import statistics
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

studio, work, moves = sys.argv[1], sys.argv[2], int(sys.argv[3])

options = Options()
for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,1000"]:
    options.add_argument(argument)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(browser, 120)
quick = WebDriverWait(browser, 300, poll_frequency=0.005)
servers = []


def status():
    return browser.find_element(By.ID, "status").text


def preview():
    return browser.find_element(By.ID, "preview").get_attribute("data-bytes")


def start_studio(name, show):
    """Starts gtbstudio on `show`, written as `name`; gives its address."""
    with open(os.path.join(work, name), "w") as file:
        file.write(show)
    server = subprocess.Popen([studio, "-no-browser", name], cwd=work, stdout=subprocess.PIPE, text=True)
    servers.append(server)
    line = ""
    while "http://" not in line:
        line = server.stdout.readline()
        if line == "":
            sys.exit(f"gtbstudio did not start on {name}")
    return re.search(r"http://127\.\d+\.\d+\.\d+:\d+/#[0-9a-f]+", line).group(0)


def since(started):
    return (time.monotonic() - started) * 1000


def threshold_moves():
    """Each move takes the slider to an end of its range, as a key (End,
    then Home) does: the ends always give another board. Timed in the
    page, from the move to the first frame drawn with the new board."""
    browser.get(start_studio("photo.toml", '[[item]]\npicture = "photo.jpg"\n'))
    wait.until(lambda _: "Opened" in status())
    browser.find_element(By.CSS_SELECTOR, "#items .kind").click()
    wait.until(lambda _: preview())
    times = []
    for move in range(moves):
        end = "slider.min" if move % 2 else "slider.max"
        times.append(timed(f"""const slider = document.querySelector('input[name="threshold"]');
                               const before = document.getElementById('preview').dataset.bytes;
                               slider.value = {end};
                               slider.dispatchEvent(new Event('input', {{ bubbles: true }}))""",
                           "document.getElementById('preview').dataset.bytes !== before"))
    started = time.monotonic()
    browser.find_element(By.CSS_SELECTOR, 'input[type="file"][name="picture"]').send_keys(
        os.path.join(work, "anim.gif"))
    wait.until(lambda _: " of 100 " in browser.find_element(By.ID, "frame-info").text)
    return sorted(times), since(started)


def timed(action, condition):
    """Milliseconds from `action` (a script) to the first frame the page
    draws with `condition` (an expression) true, both in the page: what a
    person sees, without WebDriver's own turns."""
    return browser.execute_async_script(f"""
        const done = arguments[arguments.length - 1];
        const started = performance.now();
        {action};
        const check = () => ({condition}) ? done(performance.now() - started) : requestAnimationFrame(check);
        requestAnimationFrame(check);""")


kListed = "document.querySelectorAll('#items li .kind').length === 500"


def large_list():
    """From the start of loading the page to the first frame drawn with
    every item listed, as the page's own clock says."""
    address = start_studio("list.toml", "".join(f'[[item]]\ntext = "Item {n}"\n\n' for n in range(500)))
    watch = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": f"""
        const check = () => ({kListed}) ? (window.listedAt = performance.now()) : requestAnimationFrame(check);
        requestAnimationFrame(check);"""})
    browser.get(address)
    wait.until(lambda _: browser.execute_script("return window.listedAt"))
    listed = browser.execute_script("return window.listedAt")
    browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": watch["identifier"]})
    added = timed("document.getElementById('add-text').click()",
                  "document.querySelectorAll('#items li .kind').length === 501 && "
                  "document.activeElement.name === 'text'")
    return listed, added


def whole_show():
    kinds = ['text = "Item {n}"', "pause = 250", 'picture = "photo-small.png"',
             "drawing = '''\n" + "".join(("#." if row % 2 else ".#") * 24 + "\n" for row in range(16)) + "'''",
             'text = "A longer message, number {n}"']
    show = "".join(f"[[item]]\n{kinds[n % len(kinds)].format(n=n)}\n\n" for n in range(300))
    browser.get(start_studio("whole.toml", show))
    wait.until(lambda _: "Opened" in status())
    return timed("document.querySelector('input[name=\"scope\"][value=\"show\"]').click()",
                 "document.getElementById('preview').dataset.stale === 'false' && "
                 "!document.getElementById('frame-info').textContent.includes(' of 1 ') && "
                 "document.getElementById('preview').dataset.bytes")


try:
    times, upload = threshold_moves()
    listed, added = large_list()
    whole = whole_show()
finally:
    browser.quit()
    for server in servers:
        server.terminate()
        server.wait()

print("| In the page | median | worst |")
print("|---|---|---|")
print(f"| threshold moved on a 24-megapixel JPEG, to the new board ({moves} moves) | "
      f"{statistics.median(times):.0f} ms | {times[-1]:.0f} ms |")
print(f"| a 100-frame 320 x 240 GIF added, to its first preview | {upload:.0f} ms | |")
print(f"| a 500-item show, from loading the page to every item listed | {listed:.0f} ms | |")
print(f"| one more text added to it, to its field ready | {added:.0f} ms | |")
print(f"| a 300-item show's whole preview, from choosing it to its frames | {whole:.0f} ms | |")
