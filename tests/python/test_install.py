"""The repaired wheel installs into a fresh virtual environment in a clean
folder and runs the README's first Python example there, away from the
checkout's build trees; the release tree's module exports nothing of ours
but its init function.

The wheel is $VEZUZO_WHEEL (scripts/test passes the one it built), else
scripts/wheel builds one, reusing build/release as scripts/demo and
scripts/test build it."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import venv
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_PYTHON = pathlib.Path(
    os.environ.get("VEZUZO_BUILD_PYTHON", ROOT / "build" / "release" / "python")
)


@pytest.fixture(scope="module")
def wheel():
    path = os.environ.get("VEZUZO_WHEEL")
    if not path:
        # With the settings scripts/demo and scripts/test build the release
        # tree with, so a tree either of them made is reused, not recompiled.
        build = 'source scripts/common.sh && env "${release_settings[@]}" bash scripts/wheel'
        path = subprocess.run(["bash", "-c", build], cwd=ROOT, check=True,
                              capture_output=True, text=True).stdout.split()[-1]
    # scripts/wheel names it from the checkout; pip runs elsewhere.
    return ROOT / path


def first_readme_example():
    """The first README code block that imports davuziri: its import and its
    first example, the stanzas up to the first one that calls the module."""
    blocks, block = [], []
    for line in (ROOT / "README.md").read_text().splitlines() + [""]:
        if line.startswith("    ") or (block and not line.strip()):
            block.append(line[4:])
        elif block:
            blocks.append("\n".join(block).strip())
            block = []
    code = next(b for b in blocks if re.search(r"^(from|import) davuziri", b, re.M))
    stanzas = re.split(r"\n\s*\n", code)
    first_call = next(i for i, s in enumerate(stanzas) if re.search(r"_vezuzo\.|davuziri\.", s))
    return "\n\n".join(stanzas[: first_call + 1])


def test_wheel_is_manylinux_abi3_and_carries_its_libraries(wheel):
    assert re.fullmatch(r"davuziri-0\.5\.1-cp310-abi3-manylinux_2_\d+_x86_64(\..+)?\.whl", wheel.name), wheel.name
    names = zipfile.ZipFile(wheel).namelist()
    bundled = {n.split("/")[-1].split("-")[0] for n in names if n.startswith("davuziri.libs/")}
    for lib in ("libserd", "libraptor2", "libre2"):
        assert lib in bundled, sorted(bundled)
    # The checkout's test hooks stay out of what users get.
    assert not [n for n in names if "probe" in n]


def oldest_supported_python():
    """A CPython 3.10 (the floor of requires-python) on this machine, if any."""
    found = [shutil.which("python3.10")] + sorted(
        str(p) for p in pathlib.Path.home().glob(".pyenv/versions/3.10*/bin/python3.10"))
    for candidate in filter(None, found):
        if subprocess.run([candidate, "-c", "import venv, ensurepip"], capture_output=True).returncode == 0:
            return candidate
    return None


@pytest.mark.parametrize("interpreter", ["this", "oldest"])
def test_wheel_installs_and_runs_the_readme_example_in_a_clean_folder(wheel, tmp_path, interpreter):
    env_dir = tmp_path / "venv"
    if interpreter == "this":
        venv.create(env_dir, with_pip=True)
    else:
        base = oldest_supported_python()
        if base is None:
            pytest.skip("no CPython 3.10 on this machine")
        subprocess.run([base, "-m", "venv", str(env_dir)], check=True)
    python = env_dir / "bin" / "python"
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "VEZUZO_BUILD_PYTHON", "VIRTUAL_ENV")}
    # Dependencies come from the package index, held to the project's pins.
    subprocess.run([str(python), "-m", "pip", "install", "-q", "--disable-pip-version-check",
                    "-c", str(ROOT / "requirements.txt"), str(wheel)],
                   check=True, env=env, cwd=tmp_path)
    work = tmp_path / "work"
    shutil.copytree(ROOT / "examples", work / "examples")
    example = first_readme_example()
    script = ("import davuziri, davuziri._vezuzo as m\n"
              "print('FROM', m.__file__)\n" + example + "\n")
    out = subprocess.run([str(python), "-I", "-c", script], env=env, cwd=work,
                         capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    origin = next(line for line in out.stdout.splitlines() if line.startswith("FROM "))
    assert origin.startswith("FROM " + str(env_dir)), origin
    assert len(out.stdout.splitlines()) > 1, out.stdout
    # The console script and the stubs a type checker reads.
    package = pathlib.Path(origin[len("FROM "):]).parent
    assert (package / "py.typed").is_file() and (package / "_vezuzo.pyi").is_file()
    ran = subprocess.run([str(env_dir / "bin" / "davuziri"), "--version"],
                         env=env, cwd=tmp_path, capture_output=True, text=True)
    assert (ran.returncode, ran.stdout) == (0, "davuziri 0.5.1\n"), ran.stderr


def test_release_module_exports_only_its_init_function():
    nm = shutil.which("nm")
    module = next((BUILD_PYTHON / "davuziri").glob("_vezuzo*.so"))
    symbols = subprocess.run([nm, "-D", "--defined-only", "-C", str(module)], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    names = [line.split(maxsplit=2)[-1] for line in symbols]
    assert "PyInit__vezuzo" in names
    # Template code of the standard library keeps default visibility; ours must not.
    ours = [n for n in names if "vezuzo::" in n or "davuziri" in n]
    assert not ours, ours[:20]


def test_the_readme_installs_the_debian_packages_scripts_setup_installs():
    setup = (ROOT / "scripts" / "setup").read_text()
    listed = re.search(r"^packages=\(\n(.*?)^\)", setup, re.M | re.S)
    assert listed is not None
    wanted = listed.group(1).split()
    readme = (ROOT / "README.md").read_text()
    commands = re.findall(r"^ +(?:sudo )?apt-get install ((?:.*\\\n)*.*)$", readme, re.M)
    assert len(commands) == 1, commands
    named = [word for word in commands[0].replace("\\\n", " ").split() if not word.startswith("-")]
    assert named == wanted
