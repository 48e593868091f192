"""A machine without one of the libraries the build links stops at configure
time with the Debian package to install, not a bare "not found"."""

import glob
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PC_DIRS = ["/usr/lib/x86_64-linux-gnu/pkgconfig", "/usr/lib/pkgconfig", "/usr/share/pkgconfig"]


def pkg_config_dir_without(tmp_path, module):
    """A pkg-config folder with every installed .pc file but MODULE's."""
    folder = tmp_path / "pkgconfig"
    folder.mkdir()
    for pc in (p for d in PC_DIRS for p in glob.glob(d + "/*.pc")):
        name = pathlib.Path(pc).name
        if name != module + ".pc" and not (folder / name).exists():
            (folder / name).symlink_to(pc)
    return folder


@pytest.mark.parametrize("missing, kind, package", [
    ("serd-0", "pkg-config", "libserd-dev"),
    ("raptor2", "pkg-config", "libraptor2-dev"),
    ("re2", "pkg-config", "libre2-dev"),
    ("gmpxx", "pkg-config", "libgmp-dev"),
    ("absl", "cmake", "libabsl-dev"),
    ("nlohmann_json", "cmake", "nlohmann-json3-dev"),
    ("OpenSSL", "cmake", "libssl-dev"),
])
def test_missing_library_names_its_debian_package(tmp_path, missing, kind, package):
    env = dict(os.environ)
    args = [shutil.which("cmake"), "-S", str(ROOT), "-B", str(tmp_path / "build"), "-G", "Ninja",
            "-DVEZUZO_PYTHON=OFF", "-DVEZUZO_TESTS=OFF"]
    if kind == "pkg-config":
        env["PKG_CONFIG_LIBDIR"] = str(pkg_config_dir_without(tmp_path, missing))
        env.pop("PKG_CONFIG_PATH", None)
    else:
        args.append(f"-DCMAKE_DISABLE_FIND_PACKAGE_{missing}=ON")
    out = subprocess.run(args, env=env, capture_output=True, text=True)
    assert out.returncode != 0
    message = " ".join(out.stderr.split())
    assert f"{missing} not found" in message and f"install the Debian package {package}" in message, message
