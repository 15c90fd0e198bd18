"""Running the real Quvela.exe inside a Wine session and watching it from outside.

Used by the end-to-end tests (quvela_e2e.py) and the CPU measurement (scripts/measure-cpu).
Expects the environment of scripts/with-wine-session: WINEPREFIX, DISPLAY and QUVE_APPDATA.

Each Windows program started with `wine` is one Linux process whose pid is the one Popen
returns, so the kernel's per-thread scheduler counters in /proc tell how often the program
wakes up and how much CPU it uses, without any help from the program itself.

The frame loop's pace is read from Wine's own debug trace instead: the loop arms its waitable
timer once per pass (NtSetTimer), and with WINEDEBUG=+timestamp,+sync Wine logs every such
call with the session's tick count, which the probe reports for each key press too.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

RUN_KEY_VALUE = "Quvela"

# Where Wine's taskbar shows the first notification-area icon on the session's 1920 x 1080
# desktop: the right end of the 20-pixel bar along the bottom edge. (The shell cannot be asked:
# Shell_NotifyIconGetRect is not implemented in Wine 8.)
TRAY_ICON_AT = (1910, 1070)
# Somewhere on the desktop where no window of the tests opens.
DESKTOP_SPOT = (960, 300)


def appdata() -> Path:
    return Path(os.environ["QUVE_APPDATA"])


def config_path() -> Path:
    return appdata() / "Quvela" / "config.json"


def config_signature():
    """Changes with every write of config.json (saves replace the file), None without one."""
    try:
        info = config_path().stat()
    except FileNotFoundError:
        return None
    return info.st_ino, info.st_mtime_ns, info.st_size


def reset_user_state(probe: "Probe") -> None:
    """A machine on which Quvela never ran: no configuration folder (new or older location)
    and no autostart value."""
    for folder in ("Quvela", "Quve"):
        shutil.rmtree(appdata() / folder, ignore_errors=True)
    probe.run("clear-autostart")


def wait_until(condition, timeout: float, interval: float = 0.05) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(interval)
    return condition()


def mouse(*args: str) -> None:
    """xdotool on the session's display: "mousemove X Y", "click 3" and so on."""
    subprocess.run(["xdotool", *args], check=True, timeout=10)


def right_click_tray_icon() -> None:
    mouse("mousemove", *map(str, TRAY_ICON_AT), "click", "3")


def left_click_tray_icon() -> None:
    mouse("mousemove", *map(str, TRAY_ICON_AT), "click", "1")


def move_mouse_away() -> None:
    """Off the icon, so that its tooltip goes."""
    mouse("mousemove", *map(str, DESKTOP_SPOT))


def screenshot(path: Path) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", "root", str(path)], check=True, timeout=30)
    return path


def dark_pixels(path: Path, left: int, top: int, width: int, height: int) -> list[tuple[int, int]]:
    """Screen positions of the pixels of a rectangle of a screenshot that are nearly black."""
    text = subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{left}+{top}", "+repage", "txt:-"],
                          capture_output=True, text=True, check=True, timeout=30).stdout
    found = []
    for line in text.splitlines()[1:]:
        match = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
        if match:
            x, y, r, g, b = map(int, match.groups())
            if r + g + b < 250:
                found.append((left + x, top + y))
    return found


# Wine draws a popup menu with a 3-pixel frame and 16-pixel items, the check mark within the
# first 12 pixels of the item (the label starts at 16).
MENU_FRAME = 3
MENU_ITEM_HEIGHT = 16
MENU_CHECK_WIDTH = 12


def checked_item(path: Path, rect: tuple[int, int, int, int]) -> int | None:
    """The index of the item of an open menu whose check mark the screenshot shows, or None."""
    left, top, right, bottom = rect
    marks = dark_pixels(path, left + MENU_FRAME, top + MENU_FRAME, MENU_CHECK_WIDTH, bottom - top - 2 * MENU_FRAME)
    if not marks:
        return None
    rows = {(y - top - MENU_FRAME) // MENU_ITEM_HEIGHT for _, y in marks}
    return rows.pop() if len(rows) == 1 else None


class SchedulerCounters:
    """Totals over the threads of one Linux process, from /proc/<pid>/task/*/schedstat:
    nanoseconds spent on a CPU and the number of times a thread was put on one (each wake-up
    from a wait counts at least once). With main_thread_only, only the thread that runs the
    program's main, which Wine runs on the process's first thread (its id is the pid)."""

    def __init__(self, pid: int, main_thread_only: bool = False):
        self.cpu_ns = 0
        self.runs = 0
        tasks = [Path(f"/proc/{pid}/task/{pid}")] if main_thread_only else Path(f"/proc/{pid}/task").iterdir()
        for task in tasks:
            try:
                cpu_ns, _waiting_ns, runs = (task / "schedstat").read_text().split()[:3]
            except (FileNotFoundError, ProcessLookupError):
                continue  # the thread ended while we looked
            self.cpu_ns += int(cpu_ns)
            self.runs += int(runs)


class Probe:
    """The Windows helper program (QuvelaProbe_win.cpp)."""

    def __init__(self, path: str):
        self.path = path

    def run(self, *args: str, timeout: float = 30) -> list[str]:
        result = subprocess.run(["wine", self.path, *args], capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError(f"probe {' '.join(args)} failed ({result.returncode}): {result.stderr}")
        return result.stdout.splitlines()

    def press_hotkey(self) -> float:
        """Presses Ctrl+Alt+O; returns when, in seconds of the session's tick count."""
        return int(self.run("press-hotkey")[0].split()[1]) / 1000

    def open_menus(self) -> list[tuple[int, int, int, int]]:
        """The screen rectangles of the popup menus that are open now."""
        return [tuple(map(int, line.split()[1:5])) for line in self.run("menus") if line.startswith("menu ")]

    def keys(self, *names: str) -> None:
        self.run("keys", *names)

    def autostart_registered(self) -> bool:
        return self.run("autostart") == ["registered"]

    def balloons(self) -> list[tuple[int, int, int, int]]:
        return [tuple(map(int, line.split()[1:5])) for line in self.run("balloons")]

    def post_quit(self) -> int:
        """Posts WM_QUIT to the main thread of every Quvela.exe; returns how many took it."""
        return int(self.run("quit", "Quvela.exe")[0].split()[1])

    def window(self, class_name: str) -> tuple[str | None, tuple[int, int, int, int] | None, bool, tuple]:
        """A window of the class: (visible or hidden or None, its rectangle, whether it is the
        foreground window, the primary work area)."""
        lines = self.run("window", class_name)
        work = tuple(map(int, lines[1].split()[1:5]))
        fields = lines[0].split()
        if fields[0] == "none":
            return None, None, False, work
        return fields[0], tuple(map(int, fields[1:5])), "foreground" in fields, work

    def hold(self, *args: str) -> "HeldProbe":
        return HeldProbe(self.path, args)


class HeldProbe:
    """A long-running `probe hold ...`: windows and/or the hot key held until closed."""

    def __init__(self, path: str, args):
        self.process = subprocess.Popen(["wine", path, "hold", *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.status = self.process.stdout.readline().strip()

    def close(self) -> list[str]:
        """Ends the probe and returns what it reported after its first line."""
        self.process.stdin.close()
        rest = self.process.stdout.read().splitlines()
        self.process.stdout.close()
        self.process.wait(timeout=10)
        return rest

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.close()


TIMER_TRACE = re.compile(r"(\d+\.\d+):([0-9a-f]+):trace:sync:NtSetTimer \((0x[0-9a-f]+),")
WINE_TRACE = re.compile(r"\d+\.\d+:[0-9a-f]+:(trace|warn|err|fixme):")


class Quvela:
    """One Quvela.exe process, its standard streams captured in files. With trace_pacing,
    Wine's timer trace goes to the error stream as well (see pass_times)."""

    def __init__(self, exe: str, log_folder: Path, *args: str, name: str = "quvela", trace_pacing: bool = False):
        log_folder.mkdir(parents=True, exist_ok=True)
        self.stdout_path = log_folder / f"{name}.out"
        self.stderr_path = log_folder / f"{name}.err"
        env = dict(os.environ, WINEDEBUG="-all,+timestamp,+sync") if trace_pacing else None
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(["wine", exe, *args], stdout=out, stderr=err, env=env)

    @property
    def pid(self) -> int:
        return self.process.pid

    def running(self) -> bool:
        return self.process.poll() is None

    def wait(self, timeout: float) -> int:
        return self.process.wait(timeout=timeout)

    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace")

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def stderr_lines(self) -> list[str]:
        """The program's own error lines, without Wine's trace."""
        return [line for line in self.stderr().splitlines() if not WINE_TRACE.match(line)]

    def counters(self, main_thread_only: bool = False) -> SchedulerCounters:
        return SchedulerCounters(self.pid, main_thread_only)

    def pass_times(self) -> list[float]:
        """When the frame loop armed its timer, in seconds of the session's tick count: once
        per frame (a message that wakes the loop early leaves the timer armed), so the gaps are
        the frame periods (interval plus the frame's work). The loop is the thread that arms one
        timer most often."""
        calls = collections.defaultdict(list)
        for line in self.stderr_path.read_text(errors="replace").splitlines():
            match = TIMER_TRACE.match(line)
            if match:
                calls[match.group(2, 3)].append(float(match.group(1)))
        return sorted(max(calls.values(), key=len)) if calls else []

    def quit(self, probe: Probe, timeout: float = 15) -> int:
        """Posts WM_QUIT (retrying until the main thread has a message queue) and returns the
        exit code."""
        wait_until(lambda: not self.running() or probe.post_quit() > 0, timeout=timeout, interval=0.1)
        return self.wait(timeout)

    def kill(self) -> None:
        if self.running():
            self.process.kill()
            self.process.wait(timeout=10)


def find_wineserver() -> int | None:
    """The pid of the wineserver of this session's prefix."""
    prefix = f"WINEPREFIX={os.environ['WINEPREFIX']}".encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not (entry / "comm").read_text().startswith("wineserver"):
                continue
            if prefix in (entry / "environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return None


def run_tests(description: str, options, logs_prefix: str) -> None:
    """The command line shared by the end-to-end test scripts: --quvela, --probe and --logs
    fill options; the remaining arguments go to unittest (a test name, -k PATTERN ...)."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quvela", required=True, help="path of Quvela.exe")
    parser.add_argument("--probe", required=True, help="path of quvela_probe.exe")
    parser.add_argument("--logs", default=None, help="folder for the captured output of each start")
    known, rest = parser.parse_known_args()
    options.__dict__.update(vars(known))
    if options.logs is None:
        options.logs = tempfile.mkdtemp(prefix=logs_prefix)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)
