import importlib
import inspect
import sys

import pytest

import davuziri
from davuziri import _vezuzo


def test_version_function_and_attribute_agree():
    assert _vezuzo.version() == "0.5.1"
    assert _vezuzo.__version__ == "0.5.1"
    assert davuziri.__version__ == "0.5.1"


def test_all_lists_added_names_in_order_and_each_exists():
    assert _vezuzo.__all__[:1] == ["__version__"]
    assert "version" in _vezuzo.__all__
    for name in _vezuzo.__all__:
        assert hasattr(_vezuzo, name), name


def test_module_doc_is_empty():
    assert _vezuzo.__doc__ == ""


@pytest.mark.parametrize("args,kwargs", [((1,), {}), ((), {"x": 1})])
def test_version_takes_no_arguments(args, kwargs):
    with pytest.raises(TypeError):
        _vezuzo.version(*args, **kwargs)


def test_functions_are_bound_to_the_module():
    assert _vezuzo.version.__self__ is _vezuzo
    assert _vezuzo.version.__module__ == _vezuzo.__name__
    assert _vezuzo.version.__text_signature__ == "()"
    assert str(inspect.signature(_vezuzo.version)) == "()"


def test_fresh_import_builds_a_new_module_with_new_functions():
    old = sys.modules.pop("davuziri._vezuzo")
    try:
        fresh = importlib.import_module("davuziri._vezuzo")
        assert fresh is not old
        assert fresh.version is not old.version
        assert fresh.version.__self__ is fresh
        assert fresh.__all__ == old.__all__
    finally:
        sys.modules["davuziri._vezuzo"] = old
