#!/usr/bin/env python3
"""End-to-end tests of the real Quvela.exe under Wine.

Run by CTest inside scripts/with-wine-session (which provides the prefix, the display and
QUVE_APPDATA). Each test starts Quvela.exe as a user would and watches it only from outside:
the configuration file it writes, its exit code and log lines, its windows-facing behaviour
through the probe (QuvelaProbe_win.cpp), and how often its frame loop wakes up, read from the
kernel's scheduler counters of its main thread. The product has no switches for testing.

A second start shows a message box when no Quvela window is open, and the box would block it
forever: the probe reads the box and presses its OK button, as a user would, so that path is
tested end to end; with stand-in windows of the two classes the probe checks which one is
brought forward instead.

    quvela_e2e.py --quvela Quvela.exe --probe quvela_probe.exe [--logs DIR] [unittest args]
"""

import argparse
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import quvela_session as session  # noqa: E402

HERE = Path(__file__).resolve().parent
ANOTHER_INSTANCE_LINE = "[Quve] Another instance of Quve is already running."
# Wine offers no loopback capture, so every full start under it reports the fallback.
LOOPBACK_WARNING_LINE = "[Quve] Warning: WASAPI loopback initialization deferred or failed."
RUNNING_MESSAGE = "Quvela is already running in your system tray."
START_TIMEOUT = 30  # a cold Wine session starts its own services first

# The light fades with a time constant of 0.35 s and snaps to 0 below 0.002, 0.35 * ln 500 =
# 2.2 s after the switch; from then on the loop paces at 4 instead of 30 frames per second.
FADE_OUT_SECONDS = 2.2

options = argparse.Namespace()


class QuvelaTestCase(unittest.TestCase):
    def setUp(self):
        self.probe = session.Probe(options.probe)
        self.logs = Path(options.logs) / self.id().rsplit(".", 1)[-1]
        self.instances = []
        session.reset_user_state(self.probe)

    def tearDown(self):
        for instance in self.instances:
            try:
                if instance.running():
                    instance.quit(self.probe, timeout=5)
            finally:
                instance.kill()

    def start(self, *args, name="quvela") -> session.Quvela:
        instance = session.Quvela(options.quvela, self.logs, *args, name=name)
        self.instances.append(instance)
        return instance

    def start_and_wait_until_ready(self, *args, name="quvela") -> session.Quvela:
        """Starts Quvela and waits until start-up has (re)written the configuration file."""
        before = session.config_signature()
        instance = self.start(*args, name=name)
        ready = session.wait_until(
            lambda: session.config_signature() not in (None, before) or not instance.running(),
            timeout=START_TIMEOUT)
        self.assertTrue(ready and instance.running(),
                        f"Quvela did not come up: exit {instance.process.poll()}, stderr {instance.stderr()!r}")
        # Start-up ends with the hot key and the first frame, just after the file is written.
        time.sleep(0.3)
        return instance


class ConfigurationTest(QuvelaTestCase):
    def test_first_start_writes_the_default_layout(self):
        expected = (HERE / "default-config.json").read_bytes()
        quvela = self.start_and_wait_until_ready()
        self.assertEqual(session.config_path().read_bytes(), expected)
        self.assertEqual(len(expected.split(b"\r\n")), 28)  # 27 lines, each ended by CR LF

        self.assertEqual(quvela.quit(self.probe), 0)
        self.assertEqual(session.config_path().read_bytes(), expected)

    def test_start_rewrites_a_hand_edited_file_in_the_current_layout(self):
        session.config_path().parent.mkdir(parents=True)
        session.config_path().write_bytes(b'{"mode":3,\n"intensity": 2, "extra": 1}\n')
        quvela = self.start_and_wait_until_ready()

        lines = session.config_path().read_bytes().split(b"\r\n")
        expected = (HERE / "default-config.json").read_bytes().split(b"\r\n")
        expected[2] = b'  "mode": 3,'
        expected[4] = b'  "intensity": 1.000,'
        self.assertEqual(lines, expected)
        self.assertEqual(quvela.quit(self.probe), 0)

    def test_quit_request_ends_the_loop_and_saves(self):
        quvela = self.start_and_wait_until_ready("--show-settings", "42")
        # Replace the file behind Quvela's back: only the save on the way out restores it.
        session.config_path().write_bytes(b"{}\r\n")

        self.assertEqual(quvela.quit(self.probe), 0)
        self.assertEqual(session.config_path().read_bytes(), (HERE / "default-config.json").read_bytes())
        # The page argument is clamped to the last settings page.
        self.assertIn("[Quve] Start request: open the settings window at page 7.", quvela.stdout().splitlines())
        self.assertEqual(quvela.stderr().splitlines(), [LOOPBACK_WARNING_LINE])


class SingleInstanceTest(QuvelaTestCase):
    def test_second_start_brings_the_running_instance_forward(self):
        # Stand-ins for the windows a running Quvela shows; the settings window is preferred.
        cases = [
            (["Quve_LiquidGlassPopoverClass"], "Quve_LiquidGlassPopoverClass"),
            (["Quve_LiquidGlassPopoverClass", "Quvela_SettingsWindow"], "Quvela_SettingsWindow"),
        ]
        first = self.start_and_wait_until_ready(name="first")
        for classes, expected in cases:
            with self.subTest(windows=classes):
                window_args = [arg for name in classes for arg in ("--window", name)]
                with self.probe.hold(*window_args) as held:
                    self.assertEqual(held.status, "ready")
                    second = self.start(name="second")
                    self.assertEqual(second.wait(START_TIMEOUT), 1)
                    time.sleep(0.2)  # let the activation reach the probe
                    reports = held.close()
                self.assertEqual(reports, [f"activated {expected}"])
                self.assertEqual(second.stderr().splitlines(), [ANOTHER_INSTANCE_LINE])
                self.assertEqual(second.stdout(), "")
        self.assertTrue(first.running())
        self.assertEqual(first.quit(self.probe), 0)

    def test_second_start_without_windows_shows_the_message_box(self):
        first = self.start_and_wait_until_ready(name="first")
        before = session.config_signature()
        second = self.start(name="second")
        # The box blocks the second start until someone presses OK: the probe does.
        reports = self.probe.run("dismiss-message-box", "Quvela", str(START_TIMEOUT))
        self.assertEqual(reports, ["icon", f"text {RUNNING_MESSAGE}", "dismissed"])
        self.assertEqual(second.wait(10), 1)
        self.assertEqual(second.stderr().splitlines(), [ANOTHER_INSTANCE_LINE])

        # The first instance is untouched: still running, its file not rewritten.
        self.assertTrue(first.running())
        self.assertEqual(session.config_signature(), before)
        self.assertGreater(first.wake_rate(0.5), 0)
        self.assertEqual(first.quit(self.probe), 0)

    def test_the_instance_that_quit_releases_its_claim(self):
        self.assertEqual(self.start_and_wait_until_ready(name="first").quit(self.probe), 0)
        again = self.start_and_wait_until_ready(name="again")
        self.assertEqual(again.quit(self.probe), 0)
        self.assertNotIn(ANOTHER_INSTANCE_LINE, again.stderr())


class HotkeyTest(QuvelaTestCase):
    def test_hotkey_fades_the_light_out_to_four_frames_a_second_and_back(self):
        quvela = self.start_and_wait_until_ready()
        before = session.config_signature()
        lit = quvela.wake_rate(1.0)

        self.probe.press_hotkey()
        pressed = time.monotonic()
        # While the light fades it keeps the mode's pace ...
        fading = quvela.wake_rate(1.2)
        # ... and once it is out the loop wakes about 4 / 30 as often.
        time.sleep(max(0.0, pressed + FADE_OUT_SECONDS + 0.3 - time.monotonic()))
        out = quvela.wake_rate(1.5)

        self.probe.press_hotkey()
        time.sleep(0.2)
        relit = quvela.wake_rate(1.0)

        # Each frame costs the same handful of wake-ups, so the rates stand in the ratio of the
        # frame rates (about 7.5 : 1); the bounds leave room for a busy machine.
        rates = f"lit {lit:.0f}/s, fading {fading:.0f}/s, out {out:.0f}/s, relit {relit:.0f}/s"
        self.assertGreater(out, 0, rates)
        self.assertLess(out, 0.4 * lit, rates)
        self.assertGreater(fading, 2.5 * out, rates)
        self.assertGreater(relit, 2.5 * out, rates)
        # Switching the light is not a setting: nothing is written.
        self.assertEqual(session.config_signature(), before)
        self.assertEqual(quvela.quit(self.probe), 0)

    def test_hotkey_is_held_while_enabled_and_given_back_on_quit(self):
        default = (HERE / "default-config.json").read_bytes()
        cases = [
            (True, default, "hotkey-taken"),
            (False, default.replace(b'"hotkeyEnabled": true', b'"hotkeyEnabled": false'), "ready"),
        ]
        for enabled, config, while_running in cases:
            with self.subTest(hotkeyEnabled=enabled):
                session.config_path().parent.mkdir(parents=True, exist_ok=True)
                session.config_path().write_bytes(config)
                quvela = self.start_and_wait_until_ready()
                with self.probe.hold("--hotkey") as other:
                    self.assertEqual(other.status, while_running)
                self.assertEqual(quvela.quit(self.probe), 0)
                with self.probe.hold("--hotkey") as other:
                    self.assertEqual(other.status, "ready")

    def test_a_hotkey_owned_by_another_program_leaves_quvela_alone(self):
        with self.probe.hold("--hotkey") as owner:
            self.assertEqual(owner.status, "ready")
            quvela = self.start_and_wait_until_ready()
            lit = quvela.wake_rate(1.0)
            self.probe.press_hotkey()
            time.sleep(FADE_OUT_SECONDS + 0.3)
            still_lit = quvela.wake_rate(1.0)
            reports = owner.close()
        self.assertEqual(reports, ["hotkey"])
        self.assertGreater(still_lit, 0.5 * lit, f"lit {lit:.0f}/s, after the press {still_lit:.0f}/s")
        self.assertEqual(quvela.quit(self.probe), 0)


class ResourceTest(unittest.TestCase):
    def test_program_icon_carries_every_size_and_each_decodes(self):
        entries = session.Probe(options.probe).run("icon-group", options.quvela, "1")
        self.assertEqual(entries, [f"{size} 32 decoded" for size in (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quvela", required=True, help="path of Quvela.exe")
    parser.add_argument("--probe", required=True, help="path of quvela_probe.exe")
    parser.add_argument("--logs", default=None, help="folder for the captured output of each start")
    known, rest = parser.parse_known_args()
    options.__dict__.update(vars(known))
    if options.logs is None:
        options.logs = tempfile.mkdtemp(prefix="quvela-e2e-")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
