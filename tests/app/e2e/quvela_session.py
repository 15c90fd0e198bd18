"""Running the real Quvela.exe inside a Wine session and watching it from outside.

Used by the end-to-end tests (quvela_e2e.py) and the CPU measurement (scripts/measure-cpu).
Expects the environment of scripts/with-wine-session: WINEPREFIX, DISPLAY and QUVE_APPDATA.

Each Windows program started with `wine` is one Linux process whose pid is the one Popen
returns, so the kernel's per-thread scheduler counters in /proc tell how often the program
wakes up and how much CPU it uses, without any help from the program itself.
"""

import os
import shutil
import subprocess
import time
from pathlib import Path

RUN_KEY_VALUE = "Quvela"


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

    def press_hotkey(self) -> None:
        self.run("press-hotkey")

    def post_quit(self) -> int:
        """Posts WM_QUIT to the main thread of every Quvela.exe; returns how many took it."""
        return int(self.run("quit", "Quvela.exe")[0].split()[1])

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


class Quvela:
    """One Quvela.exe process, its standard streams captured in files."""

    def __init__(self, exe: str, log_folder: Path, *args: str, name: str = "quvela"):
        log_folder.mkdir(parents=True, exist_ok=True)
        self.stdout_path = log_folder / f"{name}.out"
        self.stderr_path = log_folder / f"{name}.err"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(["wine", exe, *args], stdout=out, stderr=err)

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

    def counters(self, main_thread_only: bool = False) -> SchedulerCounters:
        return SchedulerCounters(self.pid, main_thread_only)

    def wake_rate(self, seconds: float) -> float:
        """Wake-ups per second of the main thread (the frame loop) over the next `seconds`;
        the audio capture thread keeps its own rhythm and is left out."""
        before = self.counters(main_thread_only=True)
        time.sleep(seconds)
        after = self.counters(main_thread_only=True)
        return (after.runs - before.runs) / seconds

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
