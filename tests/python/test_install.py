"""`pip install .` builds the extension through CMake and installs a working package."""

import os
import pathlib
import subprocess
import sys
import venv

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_pip_install_into_fresh_venv(tmp_path):
    env_dir = tmp_path / "venv"
    venv.create(env_dir, with_pip=True)
    python = env_dir / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "VEZUZO_BUILD_PYTHON")}
    # Build out of tree so the install does not touch the checkout's build
    # folders; unoptimised, since this checks packaging, not speed.
    subprocess.run(
        [str(python), "-m", "pip", "install", "-q", "--no-deps",
         "--config-settings=build-dir=" + str(tmp_path / "build"),
         "--config-settings=cmake.build-type=Debug",
         "--config-settings=cmake.define.CMAKE_CXX_FLAGS_DEBUG=-g0", str(ROOT)],
        check=True, env=env, cwd=tmp_path,
    )
    out = subprocess.run(
        [str(python), "-c",
         "import davuziri._vezuzo as m, davuziri; print(m.version(), davuziri.__version__, m.__file__)"],
        check=True, env=env, cwd=tmp_path, capture_output=True, text=True,
    ).stdout.split()
    assert out[:2] == ["0.5.1", "0.5.1"]
    assert str(env_dir) in out[2]
    # The console script (rdflib is not installed here: --version needs none),
    # and the stubs a type checker reads.
    package = pathlib.Path(out[2]).parent
    assert (package / "py.typed").is_file() and (package / "_vezuzo.pyi").is_file()
    ran = subprocess.run([str(env_dir / "bin" / "davuziri"), "--version"],
                         env=env, cwd=tmp_path, capture_output=True, text=True)
    assert (ran.returncode, ran.stdout) == (0, "davuziri 0.5.1\n"), ran.stderr
