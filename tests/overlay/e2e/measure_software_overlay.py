#!/usr/bin/env python3
"""CPU use of Quvela.exe's software overlay under Wine, one 1920x1080 display in Scene mode.

For the Calm motion (a frame drawn every 1/30 s) and the Still motion (unchanged frames are
skipped) it starts Quvela.exe with that configuration, lets the light fade in and settle, and
reads the CPU time of the whole Wine process (all threads, from /proc) over the measurement
window. Run through scripts/measure-software-overlay; not part of scripts/test.
"""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "app" / "e2e"))
import quvela_session as session  # noqa: E402

FRAME_RATE = 30  # Scene's pace


def measure(args, motion: int, name: str) -> float:
    probe = session.Probe(args.probe)
    session.reset_user_state(probe)
    session.config_path().parent.mkdir(parents=True, exist_ok=True)
    session.config_path().write_bytes(
        f'{{\r\n  "version": 4,\r\n  "mode": 0,\r\n  "paletteIndex": 0,\r\n  "motion": {motion},\r\n'
        f'  "profiles": [\r\n  ]\r\n}}\r\n'.encode())
    quvela = session.Quvela(args.quvela, Path(args.logs), name=name)
    try:
        session.wait_until(lambda: "ambient overlay pipelines." in quvela.stdout(), timeout=30)
        time.sleep(args.settle)
        before = quvela.counters()
        start = time.monotonic()
        time.sleep(args.seconds)
        after = quvela.counters()
        elapsed = time.monotonic() - start
        return (after.cpu_ns - before.cpu_ns) / 1e9 / elapsed
    finally:
        if quvela.running():
            quvela.quit(probe, timeout=10)
        quvela.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quvela", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--logs", default="build/measure-overlay/logs")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=4.0)
    args = parser.parse_args()
    for motion, name in ((1, "calm"), (0, "still")):
        share = measure(args, motion, name)
        print(f"{name:5}: {100 * share:5.1f} % of one core, {1000 * share / FRAME_RATE:5.2f} ms CPU per frame interval")


if __name__ == "__main__":
    main()
