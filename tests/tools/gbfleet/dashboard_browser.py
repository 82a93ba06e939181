"""Drives the fleet dashboard in headless Chromium; see dashboard_test.sh."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

build = sys.argv[1]
fleet = os.path.join(build, "bin", "gbfleet")
shots = os.path.join(build, "testrun", "gbfleet-dashboard")
os.makedirs(shots, exist_ok=True)
work = tempfile.mkdtemp(prefix="gbfleet-dashboard-")
server = None
browser = None


def fail(message):
    print("dashboard test: " + message)
    sys.exit(1)


def run(args, stdin=None):
    return subprocess.run([fleet] + args, input=stdin, capture_output=True, text=True,
                          check=True).stdout


try:
    db = os.path.join(work, "fleet.db")
    tokens = {c: run(["cabinet", "add", c, name, "--db", db]).strip()
              for c, name in [("anchor-1", "The Anchor"), ("bell-2", "The Bell")]}
    run(["user", "add", "ops", "--db", db], stdin="a long enough password\n")
    server = subprocess.Popen([fleet, "serve", "--db", db, "--listen", "127.0.0.1:0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = re.search(r"(http://\S+)/", server.stdout.readline()).group(1)

    now = int(time.time())
    def snapshot(cabinet, sequence, when, games, cash_in, cash_out, **extra):
        s = {"cabinet": cabinet, "sequence": sequence, "time": when, "games": games,
             "cash_in": cash_in, "cash_out": cash_out, "interrupted": 0,
             "unconfirmed_stakes": 0, "unconfirmed_stake_cash": 0, "level": 4,
             "payout_setting": 8000,
             "handles": [{"name": "Main", "value": 1500 + 40 * sequence, "level": 4},
                         {"name": "Slush", "value": 300 + 25 * sequence, "level": 2}],
             "owed": [], "high_scores": [{"name": "<img src=x onerror=alert(1)>", "score": 4200},
                                         {"name": "Zoë", "score": 3100}],
             "errors": ["12:00:00 CPlatform: no answer to GetCredit"]}
        s.update(extra)
        return s

    def push(s):
        request = urllib.request.Request(
            address + "/api/snapshots", data=json.dumps(s).encode(), method="POST",
            headers={"Authorization": "Bearer " + tokens[s["cabinet"]],
                     "X-Cabinet": s["cabinet"], "Content-Type": "application/json"})
        with urllib.request.urlopen(request) as answer:
            assert answer.status in (200, 201)

    # A week of the Anchor, a day of the Bell with an owed prize and question counts.
    for day in range(7, -1, -1):
        n = 8 - day
        push(snapshot("anchor-1", n, now - day * 86400, 10 * n, 1000 * n, 780 * n))
    questions = [{"id": "q%03d" % i, "difficulty": 1 + i % 3, "asked": 40, "right": 10 + i % 7,
                  "wrong": 40 - (10 + i % 7)} for i in range(12)]
    questions.append({"id": "q-giveaway", "difficulty": 1, "asked": 40, "right": 39, "wrong": 1})
    push(snapshot("bell-2", 1, now - 3000, 5, 500, 900,
                  owed=[{"id": 3, "amount": 2500, "game": 5, "time": now - 86400,
                         "state": "owed"}],
                  questions=questions))

    options = webdriver.ChromeOptions()
    for argument in ["--headless", "--no-sandbox", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--window-size=1280,900",
                     "--user-data-dir=" + os.path.join(work, "profile")]:
        options.add_argument(argument)
    options.binary_location = shutil.which("chromium")
    browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    browser.set_page_load_timeout(60)

    browser.get(address + "/")
    if "/login" not in browser.current_url:
        fail("the fleet page opened without a session")
    browser.find_element(By.NAME, "user").send_keys("ops")
    browser.find_element(By.NAME, "password").send_keys("a long enough password")
    browser.save_screenshot(os.path.join(shots, "login.png"))
    browser.find_element(By.CSS_SELECTOR, "button[type=submit]").click()

    rows = browser.find_elements(By.CSS_SELECTOR, "#fleet tbody tr")
    browser.save_screenshot(os.path.join(shots, "fleet.png"))
    if len(rows) != 2:
        fail("the fleet page shows %d cabinets, not 2" % len(rows))
    anchor = browser.find_element(By.CSS_SELECTOR, "tr[data-cabinet='anchor-1']").text
    if "80.00" not in anchor or "62.40" not in anchor or "78.0%" not in anchor:
        fail("the Anchor's row lacks its all-time money: " + anchor)
    bell = browser.find_element(By.CSS_SELECTOR, "tr[data-cabinet='bell-2']").text
    if "prize owed" not in bell or "return outside band" not in bell:
        fail("the Bell's alerts are missing: " + bell)

    browser.find_element(By.LINK_TEXT, "anchor-1").click()
    browser.save_screenshot(os.path.join(shots, "cabinet.png"))
    if browser.find_element(By.ID, "cash-in").text != "80.00":
        fail("the cabinet page's cash in is " + browser.find_element(By.ID, "cash-in").text)
    if len(browser.find_elements(By.CSS_SELECTOR, "svg.chart")) != 3:
        fail("the cabinet page does not draw its three charts")
    names = [c.text for c in browser.find_elements(By.CSS_SELECTOR, "#scores td:nth-child(2)")]
    if names != ["<img src=x onerror=alert(1)>", "Zoë"]:
        fail("high-score names not shown as text: %r" % names)
    if browser.find_elements(By.CSS_SELECTOR, "#scores img"):
        fail("a high-score name became markup")

    browser.find_element(By.LINK_TEXT, "Questions").click()
    browser.save_screenshot(os.path.join(shots, "questions.png"))
    flagged = [r.text.split()[0] for r in
               browser.find_elements(By.CSS_SELECTOR, "#questions tr.flag")]
    if "q-giveaway" not in flagged:
        fail("the give-away question is not flagged: %r" % flagged)

    browser.find_element(By.CSS_SELECTOR, "header button").click()
    browser.get(address + "/")
    if "/login" not in browser.current_url:
        fail("the session outlived its sign-out")
    print("dashboard test: signed in, fleet, cabinet and questions checked; screenshots in "
          + shots)
finally:
    if browser is not None:
        browser.quit()
    if server is not None:
        server.terminate()
        server.wait()
    shutil.rmtree(work, ignore_errors=True)
