#!/usr/bin/env python3
"""How much CPU the real Quvela.exe uses under Wine: while lit (the default Ambient mode,
paced at 30 frames per second) and after Ctrl+Alt+O has faded it out (4 frames per second).
Run through scripts/measure-cpu, which builds and sets up the Wine session.

The figures are those of an everyday start: a first start writes the configuration, is quit,
and the second start is measured. A first start also opens the quick-controls panel, and
under Wine's virtual desktop every update of the software overlay's band windows makes Wine
repaint the panel that overlaps them (its Direct3D work then runs on wined3d's command thread
and Mesa's llvmpipe threads), which more than doubles the lit figure; on Windows the compositor
blends the windows and the panel is not asked to paint.

For each interval it prints:
  - the Quvela process's own CPU time (user and system, all threads), from the kernel's
    per-thread scheduler counters (/proc/<pid>/task/*/schedstat, nanoseconds), and the share
    and wake-ups per second of its main thread, which runs the frame loop (the rest is
    chiefly the audio capture thread). Wine's GetProcessTimes is no use here: it moves in
    10 ms ticks and does not follow these totals.
  - the CPU time of the session's wineserver, where Wine does the work that the Windows
    kernel would do for the loop's waits, timers and message checks, next to the same
    server's time with only an idle window in the session (the baseline).
"""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import quvela_session as session  # noqa: E402


class Snapshot:
    def __init__(self, quvela: session.Quvela | None, wineserver: int):
        self.time = time.monotonic()
        self.quvela = quvela.counters() if quvela else None
        self.main = quvela.counters(main_thread_only=True) if quvela else None
        self.wineserver = session.SchedulerCounters(wineserver)


def report(label: str, before: Snapshot, after: Snapshot) -> None:
    seconds = after.time - before.time
    server_ms = (after.wineserver.cpu_ns - before.wineserver.cpu_ns) / 1e6
    line = f"{label:<24} {seconds:5.1f} s"
    if before.quvela and after.quvela:
        cpu_ms = (after.quvela.cpu_ns - before.quvela.cpu_ns) / 1e6
        main_ms = (after.main.cpu_ns - before.main.cpu_ns) / 1e6
        wakes = (after.main.runs - before.main.runs) / seconds
        line += (f"   Quvela {cpu_ms:7.1f} ms ({cpu_ms / seconds / 10:5.3f} % of a core)"
                 f", main thread {main_ms:7.1f} ms, {wakes:5.1f} wake-ups/s")
    line += f"   wineserver {server_ms:7.1f} ms"
    print(line, flush=True)


def measure(seconds: float, quvela: session.Quvela | None, wineserver: int, label: str) -> None:
    before = Snapshot(quvela, wineserver)
    time.sleep(seconds)
    report(label, before, Snapshot(quvela, wineserver))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quvela", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--logs", type=Path, default=Path("build/measure/logs"))
    args = parser.parse_args()

    probe = session.Probe(args.probe)
    session.reset_user_state(probe)
    with probe.hold("--window", "QuvelaMeasure_Idle"):
        wineserver = session.find_wineserver()
        if wineserver is None:
            sys.exit("no wineserver found for this session")
        time.sleep(2.0)  # let the session's services settle after start-up
        measure(args.seconds / 3, None, wineserver, "baseline (idle window)")

        first = session.Quvela(args.quvela, args.logs, name="first-start")
        if not session.wait_until(session.config_path().exists, timeout=60):
            sys.exit("Quvela did not start")
        time.sleep(3.0)  # the first start's set-up is done once its notice is up
        code = first.quit(probe)
        if code != 0:
            sys.exit(f"the first start exited with {code}")

        quvela = session.Quvela(args.quvela, args.logs)
        if not session.wait_until(lambda: "System tray icon created" in quvela.stdout(), timeout=60):
            sys.exit("the second start did not come up")
        try:
            time.sleep(3.0)  # past start-up and the fade-in
            measure(args.seconds, quvela, wineserver, "lit, 30 frames/s")
            if not quvela.running():
                # Outside a build tree Quvela.exe installs itself and hands over to the installed
                # copy, whose CPU the counters of this process do not see.
                sys.exit(f"{args.quvela} ended while measured: a copy outside a build tree hands over to"
                         " the installed one; measure a Quvela.exe inside a build tree")
            probe.press_hotkey()
            time.sleep(3.0)  # the fade-out takes 2.2 s
            measure(args.seconds, quvela, wineserver, "faded out, 4 frames/s")
        finally:
            code = quvela.quit(probe)
    print(f"Quvela exited with {code}")


if __name__ == "__main__":
    main()
