"""Headless Chromium for the end-to-end runs that open the programs' pages on the local network,
and the tidying of the helper processes it leaves behind."""
import ctypes
import os
import signal
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

# A phone's screen: the page is laid out for 390 × 844 and drawn at twice the pixels.
PHONE = (390, 844)
# A 720p television or tablet in the hall.
TELEVISION = (1280, 720)


def start_browser(profile, screen=PHONE, phone=True):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--window-size=%d,%d" % screen,
                     "--user-data-dir=" + profile, "--disable-dev-shm-usage", "--no-first-run",
                     "--no-default-browser-check", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-proxy-server"):
        options.add_argument(argument)
    if phone:
        options.add_experimental_option(
            "mobileEmulation",
            {"deviceMetrics": {"width": screen[0], "height": screen[1], "pixelRatio": 2.0}})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver", log_path=os.devnull),
                              options=options)
    driver.set_page_load_timeout(60)
    driver.set_script_timeout(60)
    return driver


def adopt_orphans():
    """Makes this process the parent of any descendant whose own parent ends (the browser's
    helper processes outlive it for a moment), so they are waited for here."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


def own_children():
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == os.getpid():
            children.append(int(entry))
    return children


def end_adopted(grace=5.0):
    """Waits for the adopted processes to end, and ends those still running after `grace`
    seconds."""
    deadline = time.time() + grace
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid != 0:
            continue
        if time.time() > deadline:
            for child in own_children():
                try:
                    os.kill(child, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            deadline = float("inf")
        time.sleep(0.1)
