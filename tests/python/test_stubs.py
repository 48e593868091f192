"""The stubs of the native module against the module itself: every class,
function, member, property and method on one side is on the other, with the
same parameters, so type checkers see what runs."""

import ast
import pathlib

import pytest

import davuziri
from davuziri import _vezuzo

STUB = pathlib.Path(davuziri.__file__).parent / "_vezuzo.pyi"
# __slotnames__: left on a class by an attempt to pickle one of its instances.
IGNORED = {"__doc__", "__module__", "__weakref__", "__slotnames__", "__new__", "__repr__", "__str__", "__eq__", "__ne__", "__lt__", "__le__",
           "__gt__", "__ge__", "__hash__", "__int__", "__bool__", "__init__"}


def stub_tree():
    return ast.parse(STUB.read_text())


def stub_classes():
    """Each stub class with its names, helper bases (type-check only) merged in."""
    nodes = {n.name: n for n in stub_tree().body if isinstance(n, ast.ClassDef)}

    def names(node):
        found = {}
        for base in node.bases:
            if isinstance(base, ast.Name) and base.id in nodes:
                found.update(names(nodes[base.id]))
        for item in node.body:
            if isinstance(item, ast.FunctionDef):
                found[item.name] = item
            elif isinstance(item, ast.AnnAssign):
                found[item.target.id] = item
        return found

    return {name: names(node) for name, node in nodes.items() if not name.startswith("_")}


def runtime_classes():
    return {name: value for name, value in vars(_vezuzo).items() if isinstance(value, type)}


def test_the_stubs_name_every_class_and_function_and_nothing_else():
    tree = stub_tree()
    functions = {n.name for n in tree.body if isinstance(n, ast.FunctionDef)}
    runtime_functions = {n for n, v in vars(_vezuzo).items() if callable(v) and not isinstance(v, type)}
    assert functions == runtime_functions
    assert set(stub_classes()) == set(runtime_classes())


@pytest.mark.parametrize("name", sorted(runtime_classes()))
def test_each_class_has_the_members_and_parameters_of_the_module(name):
    cls = runtime_classes()[name]
    stub = stub_classes()[name]
    runtime = {attr for attr in vars(cls) if attr not in IGNORED}
    assert set(stub) - IGNORED == runtime
    for attr in runtime:
        signature = getattr(vars(cls)[attr], "__text_signature__", None)
        if signature is None:
            continue
        node = stub[attr]
        assert isinstance(node, ast.FunctionDef), attr
        wanted = [p.split("=")[0] for p in signature.strip("()").split(", ") if p and p not in ("$self", "/")]
        got = [a.arg for a in node.args.args + node.args.kwonlyargs if a.arg != "self"]
        assert got == wanted, attr
    constructor = cls.__text_signature__
    if constructor is not None and "init" not in constructor:
        wanted = [p.split("=")[0] for p in constructor.strip("()").split(", ") if p]
        got = [a.arg for a in stub["__init__"].args.args if a.arg != "self"]
        assert got == wanted


def test_module_functions_take_the_parameters_the_stubs_give():
    tree = stub_tree()
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            signature = getattr(_vezuzo, node.name).__text_signature__
            wanted = [p.split("=")[0] for p in signature.strip("()").split(", ") if p]
            assert [a.arg for a in node.args.args] == wanted, node.name
