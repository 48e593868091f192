"""Makes the tests import the freshly built module, never an installed copy,
together with this checkout's Python sources: both go into one staged
package (sources copied, the extension linked), so a build tree made from
another checkout still tests the sources here."""

import atexit
import os
import pathlib
import shutil
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_PYTHON = pathlib.Path(
    os.environ.get("VEZUZO_BUILD_PYTHON", ROOT / "build" / "release" / "python")
)
SOURCE_PACKAGE = ROOT / "python" / "davuziri"

if not (BUILD_PYTHON / "davuziri").is_dir():
    raise RuntimeError(f"no built package at {BUILD_PYTHON}; run scripts/build first")
if not list((BUILD_PYTHON / "davuziri").glob("_vezuzo*.so")):
    raise RuntimeError(f"no built extension in {BUILD_PYTHON / 'davuziri'}; run scripts/build first")


def _stage() -> pathlib.Path:
    stage = pathlib.Path(tempfile.mkdtemp(prefix="davuziri-tests-"))
    atexit.register(shutil.rmtree, stage, ignore_errors=True)
    package = stage / "davuziri"
    package.mkdir()
    for built in (BUILD_PYTHON / "davuziri").iterdir():
        if built.suffix not in (".py", ".pyi", ".typed") and built.name != "__pycache__":
            (package / built.name).symlink_to(built.resolve())
    for source in SOURCE_PACKAGE.iterdir():
        if source.is_file():
            shutil.copy2(source, package / source.name)
    return stage


STAGED_PYTHON = _stage()
# The build tree stays on the path for the test-only probe module beside the package.
sys.path.insert(0, str(BUILD_PYTHON))
sys.path.insert(0, str(STAGED_PYTHON))

import davuziri  # noqa: E402

if pathlib.Path(davuziri.__file__).resolve().parent != (STAGED_PYTHON / "davuziri").resolve():
    raise RuntimeError(f"davuziri imported from {davuziri.__file__}, not from {STAGED_PYTHON}")
if pathlib.Path(davuziri._vezuzo.__file__).resolve().parent != (BUILD_PYTHON / "davuziri").resolve():
    raise RuntimeError(f"davuziri._vezuzo imported from {davuziri._vezuzo.__file__}, not from {BUILD_PYTHON}")
