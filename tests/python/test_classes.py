"""What every class of the module is as a Python type."""

import gc
import pickle
import weakref

import pytest

import _vezuzo_probe as probe
from davuziri import _vezuzo

CLASSES = [_vezuzo.SparqlDiagnostic, _vezuzo.ConstraintKind, _vezuzo.Constraint, _vezuzo.Reason,
           _vezuzo.Violation, _vezuzo.AlgebraResult, _vezuzo.W3cResult, _vezuzo.InferResult,
           _vezuzo.PropertyWitness]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_names_module_and_flags(cls):
    assert cls.__module__ == "davuziri._vezuzo"
    assert cls.__qualname__ == cls.__name__
    assert cls.__bases__ == (object,)
    assert getattr(_vezuzo, cls.__name__) is cls
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(TypeError, match=rf"^cannot create 'davuziri\._vezuzo\.{cls.__name__}' instances$"):
        cls()
    with pytest.raises(TypeError, match=rf"^cannot create 'davuziri\._vezuzo\.{cls.__name__}' instances$"):
        cls(1, key=2)


def test_every_class_is_named_where_it_is_found():
    classes = [v for v in vars(_vezuzo).values() if isinstance(v, type)]
    assert _vezuzo.Failure in classes and _vezuzo.PanicException in classes
    for cls in classes:
        assert cls.__module__ == "davuziri._vezuzo", cls
        assert repr(cls) == f"<class 'davuziri._vezuzo.{cls.__name__}'>"
        assert pickle.loads(pickle.dumps(cls)) is cls
    result = _vezuzo._validate_w3c(data=b"<http://e/a> <http://e/p> 1 .")
    with pytest.raises(TypeError, match=r"davuziri\._vezuzo\.W3cResult"):
        pickle.dumps(result)


def test_docstrings():
    assert _vezuzo.ConstraintKind.__doc__ is None
    assert _vezuzo.SparqlDiagnostic.__doc__ == (
        "Debugging detail for a failed `sh:sparql`/custom SPARQL-based constraint\n"
        "component: what query ran, what it was bound to, and what it returned, so\n"
        "a SPARQL failure is never a dead end.")


def diagnostic(**overrides):
    fields = dict(
        query='SELECT ?v WHERE { $this <http://e/p> ?v } # "x"\n',
        bindings=[("this", "<http://e/s>"), ("shape", "_:b1")],
        results=[[("v", '"1"^^<http://www.w3.org/2001/XMLSchema#integer>')], [("v", '"chat"@fr')]],
        fallback_reason="OPTIONAL is not lowered",
    )
    fields.update(overrides)
    return probe.sparql_diagnostic(**fields)


def test_sparql_diagnostic_getters_copy_the_record():
    d = diagnostic()
    assert d.query == 'SELECT ?v WHERE { $this <http://e/p> ?v } # "x"\n'
    assert d.bindings == [("this", "<http://e/s>"), ("shape", "_:b1")]
    assert d.results == [[("v", '"1"^^<http://www.w3.org/2001/XMLSchema#integer>')], [("v", '"chat"@fr')]]
    assert d.fallback_reason == "OPTIONAL is not lowered"
    assert all(type(pair) is tuple for pair in d.bindings)
    assert repr(d) == 'SparqlDiagnostic(query="SELECT ?v WHERE { $this <http://e/p> ?v } # \\"x\\"\\n", results=2)'


def test_sparql_diagnostic_optional_and_empty_fields():
    d = diagnostic(results=[], fallback_reason=None)
    assert d.results == []
    assert d.fallback_reason is None
    assert repr(d).endswith(", results=0)")


def test_getters_build_new_lists_and_texts_on_every_access():
    d = diagnostic()
    first = d.bindings
    first.append(("x", "y"))
    assert d.bindings == [("this", "<http://e/s>"), ("shape", "_:b1")]
    assert d.results is not d.results
    assert d.query == d.query


def test_attributes_are_read_only_and_instances_have_no_dict():
    d = diagnostic()
    for name in ("query", "bindings", "results", "fallback_reason"):
        with pytest.raises(AttributeError):
            setattr(d, name, "x")
        with pytest.raises(AttributeError):
            delattr(d, name)
    with pytest.raises(AttributeError):
        d.other = 1
    assert not hasattr(d, "__dict__")
    assert not gc.is_tracked(d)
    assert not gc.is_tracked(_vezuzo.ConstraintKind.Top)


def test_getter_docstrings():
    cls = type(diagnostic())
    assert cls.bindings.__doc__ == "`(name, value)` SHACL prebindings applied before execution, in\napplication order."
    assert cls.results.__doc__.startswith("The solution rows the query actually produced")


def test_class_typed_arguments():
    d = diagnostic()
    assert probe.query_of(d) == d.query
    for wrong, name in [(5, "int"), (probe.classes()[1].Top, "ConstraintKind")]:
        with pytest.raises(TypeError) as excinfo:
            probe.query_of(wrong)
        assert str(excinfo.value) == f"argument 'diagnostic': '{name}' object is not an instance of 'SparqlDiagnostic'"
        assert excinfo.value.__notes__ == ["while processing 'diagnostic'"]
    with pytest.raises(TypeError) as excinfo:
        probe.query_of(None)
    assert str(excinfo.value) == "argument 'diagnostic': 'None' is not an instance of 'SparqlDiagnostic'"


def test_instances_compare_and_hash_by_identity():
    a, b = diagnostic(), diagnostic()
    assert a != b and a == a
    assert hash(a) != hash(b) or a is b


def test_instances_take_no_weak_references():
    with pytest.raises(TypeError):
        weakref.ref(diagnostic())
