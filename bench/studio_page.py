#!/usr/bin/python3
"""Times gtbstudio's page in headless Chromium, as a person uses it: the
threshold slider moved on a 24-megapixel JPEG, from the move to the new
board drawn; and a 100-frame GIF added through the file field, from the
choice to its first preview. Prints a table; nothing is asserted.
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
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

studio, work, moves = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(os.path.join(work, "bench.toml"), "w") as show:
    show.write('[[item]]\npicture = "photo.jpg"\n')
server = subprocess.Popen([studio, "-no-browser", "bench.toml"], cwd=work, stdout=subprocess.PIPE, text=True)
line = ""
while "http://" not in line:
    line = server.stdout.readline()
address = re.search(r"http://127\.0\.0\.1:\d+/#[0-9a-f]+", line).group(0)

options = Options()
for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,1000"]:
    options.add_argument(argument)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(browser, 120)
try:
    browser.get(address)
    wait.until(lambda _: "Opened" in browser.find_element(By.ID, "status").text)
    browser.find_element(By.CSS_SELECTOR, "#items .kind").click()
    wait.until(lambda _: browser.find_element(By.ID, "preview").get_attribute("data-bytes"))
    # Each move is a key on the slider, as a person makes it (End, then
    # Home: the ends of its range always give another board), timed from
    # the key sent to the preview's new bytes, WebDriver's own turn included.
    slider = browser.find_element(By.CSS_SELECTOR, '#item-form input[name="threshold"]')
    quick = WebDriverWait(browser, 300, poll_frequency=0.005)
    times = []
    for move in range(moves):
        before = browser.find_element(By.ID, "preview").get_attribute("data-bytes")
        started = time.monotonic()
        slider.send_keys(Keys.HOME if move % 2 else Keys.END)
        quick.until(lambda _: browser.find_element(By.ID, "preview").get_attribute("data-bytes") != before)
        times.append((time.monotonic() - started) * 1000)
    started = time.monotonic()
    browser.find_element(By.CSS_SELECTOR, 'input[type="file"][name="picture"]').send_keys(
        os.path.join(work, "anim.gif"))
    wait.until(lambda _: " of 100 " in browser.find_element(By.ID, "frame-info").text)
    upload = (time.monotonic() - started) * 1000
finally:
    browser.quit()
    server.terminate()
    server.wait()

times.sort()
print("| In the page | median | worst |")
print("|---|---|---|")
print(f"| threshold moved on a 24-megapixel JPEG, to the new board ({moves} moves) | "
      f"{statistics.median(times):.0f} ms | {times[-1]:.0f} ms |")
print(f"| a 100-frame 320 x 240 GIF added, to its first preview | {upload:.0f} ms | |")
