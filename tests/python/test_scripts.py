"""The README's two commands: scripts/demo and scripts/test build the release
tree with the same settings, so the second compiles nothing the first did.
The scripts run in a copy of scripts/ whose setup does nothing and whose
build only writes down the settings it was given."""

import os
import pathlib
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]

RECORDING_BUILD = """#!/usr/bin/env bash
env | grep '^VEZUZO_' | sort > "$(dirname "$0")/../settings.$(basename "$RUN")"
exit 3
"""


def release_settings(tmp_path, script, environment=None):
    """What scripts/build gets when `script` builds the release tree."""
    root = tmp_path / script
    (root / "scripts").mkdir(parents=True)
    for name in ("common.sh", "demo", "test", "wheel"):
        shutil.copy(ROOT / "scripts" / name, root / "scripts" / name)
    (root / "scripts" / "setup").write_text("#!/usr/bin/env bash\n")
    (root / "scripts" / "build").write_text(RECORDING_BUILD)
    env = {key: value for key, value in os.environ.items() if not key.startswith("VEZUZO_")}
    env.update(environment or {}, RUN=script)
    done = subprocess.run(["bash", str(root / "scripts" / script)], capture_output=True, text=True, env=env,
                          timeout=60)
    recorded = root / f"settings.{script}"
    assert recorded.exists(), (done.returncode, done.stdout, done.stderr)
    return dict(line.split("=", 1) for line in recorded.read_text().splitlines())


def test_the_demo_builds_the_release_tree_as_the_test_command_does(tmp_path):
    demo = release_settings(tmp_path, "demo")
    assert demo == release_settings(tmp_path, "test")
    # CI's tree fails on a warning in our code; the demo's is that tree.
    assert demo["VEZUZO_WERROR"] == "ON"
    # Benchmarks asked for reach both alike.
    asked = {"VEZUZO_BENCH": "ON"}
    assert release_settings(tmp_path / "bench", "demo", asked) == release_settings(tmp_path / "bench", "test", asked)
