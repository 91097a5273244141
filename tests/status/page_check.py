"""Drives the status page in headless Chromium (through chromedriver) for the status test.

    page_check.py URL SCREENSHOT_FOLDER

Loads the page, checks that the stations and the warning list are drawn, prints "LOADED"
and waits for a line on standard input: the warning the test has just added to the cell.
It then measures how long the page takes to show it, prints "SHOWN <ms>", takes a
screenshot at phone size (390 x 844) and at wall size (1920 x 1080) and ends. Any failure
is printed as "FAIL <reason>" with exit status 1.
"""
import os
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def fail(reason):
    print("FAIL " + reason, flush=True)
    sys.exit(1)


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if predicate():
                return True
        except Exception:  # the page may be between two drawings
            pass
        time.sleep(0.02)
    return False


def main():
    url, shots = sys.argv[1], sys.argv[2]
    profile = tempfile.mkdtemp(prefix="zelt-chromium.")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=390,844",
                 "--hide-scrollbars", "--force-device-scale-factor=1"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(url)
        if not wait_for(lambda: driver.find_element(By.ID, "station-1").get_attribute("data-pallet") == "1", 10):
            fail("the stations were not drawn")
        stations = {e.get_attribute("id"): e.get_attribute("data-state") for e in driver.find_elements(By.CLASS_NAME, "station")}
        if stations != {"station-1": "7", "station-2": "6", "station-3": "2", "station-4": "2"}:
            fail("stations drawn as %s" % stations)
        warnings = [li.text for li in driver.find_elements(By.CSS_SELECTOR, "#warnings li")]
        if warnings != ["Venter på truck"]:
            fail("warning list %s" % warnings)
        if "Ordre: 4711" not in driver.find_element(By.ID, "machineOrder").text:
            fail("machine order %r" % driver.find_element(By.ID, "machineOrder").text)
        if not wait_for(lambda: driver.find_element(By.ID, "partsToday").text == "2", 5):
            fail("today's parts shown as %r" % driver.find_element(By.ID, "partsToday").text)
        images = driver.execute_script(
            "return [...document.images].filter(i => !i.complete || i.naturalWidth === 0).map(i => i.src)")
        if images:
            fail("pictures not shown: %s" % images)
        print("LOADED", flush=True)

        added = sys.stdin.readline().strip()
        started = time.monotonic()
        if not wait_for(lambda: added in [li.text for li in driver.find_elements(By.CSS_SELECTOR, "#warnings li")], 3):
            fail("the new warning %r did not show" % added)
        print("SHOWN %d" % int((time.monotonic() - started) * 1000), flush=True)

        os.makedirs(shots, exist_ok=True)
        for name, width, height in (("phone", 390, 844), ("wall", 1920, 1080)):
            driver.set_window_size(width, height)
            time.sleep(0.3)
            overflow = driver.execute_script("return document.documentElement.scrollWidth > window.innerWidth")
            if overflow:
                fail("the page is wider than the %s screen" % name)
            driver.save_screenshot(os.path.join(shots, "status-%s.png" % name))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
