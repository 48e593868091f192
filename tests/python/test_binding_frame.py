"""The binding call frame: argument binding, conversion, errors, panics, the
interpreter lock and references dropped without it. Callables that the module
does not have yet are reached through the test-only probe module."""

import sys
import threading
import time
import weakref

import numpy
import pytest

import _vezuzo_probe as probe


def notes(excinfo):
    return getattr(excinfo.value, "__notes__", [])


@pytest.mark.parametrize("args,kwargs,text", [
    ((1,), {}, "RepairPlan.choose() missing 1 required positional argument: 'branch_index'"),
    ((), {}, "RepairPlan.choose() missing 2 required positional arguments: 'node_id' and 'branch_index'"),
    ((1, 2, 3), {}, "RepairPlan.choose() takes 2 positional arguments but 3 were given"),
    ((1,), {"bogus": 2}, "RepairPlan.choose() got an unexpected keyword argument 'bogus'"),
    ((1, 2), {"node_id": 1}, "RepairPlan.choose() got multiple values for argument 'node_id'"),
])
def test_binding_texts(args, kwargs, text):
    with pytest.raises(TypeError) as excinfo:
        probe.choose(*args, **kwargs)
    assert str(excinfo.value) == text
    assert notes(excinfo) == []


def test_binding_texts_with_optional_parameters():
    with pytest.raises(TypeError, match=r"^RepairTree\.origins\(\) takes from 0 to 1 positional arguments but 2 were given$"):
        probe.origins(1, 2)
    assert probe.origins() is None
    assert probe.origins(statement_id=5) == 5
    with pytest.raises(TypeError, match=r"^options\(\) takes from 0 to 6 positional arguments but 7 were given$"):
        probe.options(*["union"] * 7)


def test_three_missing_names_are_listed_with_a_final_comma_and():
    # load() has no required parameter, so a required three are checked
    # through sparql_diagnostic(query, bindings, results, fallback_reason).
    with pytest.raises(TypeError) as excinfo:
        probe.sparql_diagnostic("q")
    assert str(excinfo.value) == ("sparql_diagnostic() missing 3 required positional arguments: "
                                  "'bindings', 'results', and 'fallback_reason'")


def test_binding_error_comes_before_conversion():
    with pytest.raises(TypeError, match="unexpected keyword argument 'bogus'"):
        probe.options(graph_mode=5, bogus=1)


def test_keywords_and_positions_bind_the_same():
    assert probe.choose(3, 4) == probe.choose(branch_index=4, node_id=3) == (3, 4)


@pytest.mark.parametrize("kwargs,text,param", [
    ({"graph_mode": None}, "'None' is not an instance of 'str'", "graph_mode"),
    ({"graph_mode": b"union"}, "'bytes' object is not an instance of 'str'", "graph_mode"),
    ({"run_infer": 1}, "'int' object is not an instance of 'bool'", "run_infer"),
    ({"run_infer": None}, "'None' is not an instance of 'bool'", "run_infer"),
    ({"base": 3}, "'int' object is not an instance of 'str'", "base"),
    ({"entry_shape_names": 3}, "'int' object is not an instance of 'Sequence'", "entry_shape_names"),
    ({"entry_shape_names": ["a", 3]}, "'int' object is not an instance of 'str'", "entry_shape_names"),
    ({"entry_shape_names": "abc"}, "'str' object cannot be taken as a sequence of names; pass a list of str",
     "entry_shape_names"),
])
def test_conversion_errors_name_the_parameter(kwargs, text, param):
    with pytest.raises(TypeError) as excinfo:
        probe.options(**kwargs)
    assert str(excinfo.value) == f"argument '{param}': {text}"
    assert notes(excinfo) == [f"while processing '{param}'"]


def test_the_first_failing_parameter_in_order_is_reported():
    with pytest.raises(TypeError) as excinfo:
        probe.options(base=1, graph_mode=2)
    assert str(excinfo.value).startswith("argument 'graph_mode': ")
    assert notes(excinfo) == ["while processing 'graph_mode'"]


class _Index:
    """An integer whose __index__ raises what it is given."""

    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


def test_errors_raised_while_converting_name_the_parameter_when_their_text_is_plain():
    with pytest.raises(ValueError) as excinfo:
        probe.choose(_Index(ValueError("no index today")), 1)
    assert str(excinfo.value) == "argument 'node_id': no index today"
    assert notes(excinfo) == ["while processing 'node_id'"]
    # An exception of the caller's own class, or one whose text is made from
    # several arguments, is raised as it was, with the note alone.
    class Own(ValueError):
        pass
    own = Own("kept")
    with pytest.raises(Own) as excinfo:
        probe.choose(1, _Index(own))
    assert excinfo.value is own and str(own) == "kept" and notes(excinfo) == ["while processing 'branch_index'"]
    with pytest.raises(ValueError) as excinfo:
        probe.choose(_Index(ValueError("a", "b")), 1)
    assert excinfo.value.args == ("a", "b")


def test_qualified_type_names_in_downcast_texts():
    class Outer:
        class Inner:
            pass
    with pytest.raises(TypeError) as excinfo:
        probe.options(graph_mode=Outer.Inner())
    assert str(excinfo.value) == ("argument 'graph_mode': 'test_qualified_type_names_in_downcast_texts.<locals>."
                                  "Outer.Inner' object is not an instance of 'str'")


def test_accepted_values():
    assert probe.options() == (1, [], True, 0, "Info", None)
    assert probe.options("data", ("a", "b"), False, "Warning", "STRICT", None) == (
        0, ["a", "b"], False, 1, "Warning", None)
    assert probe.options(run_infer=numpy.bool_(False), base="http://e/")[2:] == (False, 0, "Info", "http://e/")
    assert probe.options(entry_shape_names=None)[1] == []


def test_integers():
    assert probe.choose(2**32 - 1, 2**64 - 1) == (2**32 - 1, 2**64 - 1)
    assert probe.choose(numpy.int64(3), True) == (3, 1)
    for args, param in [((2**32, 0), "node_id"), ((-1, 0), "node_id"), ((0, 2**64), "branch_index"),
                        ((0, -5), "branch_index")]:
        with pytest.raises(OverflowError) as excinfo:
            probe.choose(*args)
        assert str(excinfo.value) == f"argument '{param}': out of range integral type conversion attempted"
        assert notes(excinfo) == [f"while processing '{param}'"]
    with pytest.raises(TypeError) as excinfo:
        probe.choose(1.0, 2)
    assert str(excinfo.value) == "argument 'node_id': 'float' object is not an instance of 'int'"


def test_panic_is_the_modules_runtime_error_with_the_failure_text():
    with pytest.raises(RuntimeError) as excinfo:
        probe.panic("broken invariant: x")
    # The probe module holds its own copy of the class.
    panic_type = type(excinfo.value)
    assert (panic_type.__module__, panic_type.__name__) == ("davuziri._vezuzo", "PanicException")
    assert panic_type.__bases__ == (RuntimeError,)
    assert str(excinfo.value) == "broken invariant: x"
    with pytest.raises(panic_type, match="^internal failure without a message$"):
        probe.panic("")
    # The interpreter is fine afterwards, and the lock was taken back.
    assert probe.choose(1, 2) == (1, 2)


def test_engine_work_runs_without_the_interpreter_lock():
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    t = threading.Thread(target=ticker)
    t.start()
    try:
        time.sleep(0.01)
        before = len(ticks)
        probe.sleep_without_lock(200)
        during = len(ticks) - before
    finally:
        stop.set()
        t.join()
    assert during > 20


def test_references_dropped_without_the_lock_are_released_not_leaked():
    class Payload:
        pass

    payload = Payload()
    ref = weakref.ref(payload)
    # The probe drops its reference while the lock is released; the release
    # waits until the lock is taken back.
    probe.drop_without_lock(payload)
    del payload
    assert ref() is None


def test_borrow_conflict_texts():
    assert probe.borrow_conflicts() == ("Already mutably borrowed", "Already borrowed", 0)


def test_a_one_time_text_is_computed_once_for_racing_readers():
    results = []
    threads = [threading.Thread(target=lambda: results.append(probe.once_text())) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert [text for text, _ in results] == ["computed 1"] * 8
    assert probe.once_text() == ("computed 1", 1)
    assert probe.once_text_holding_lock() == probe.once_text_holding_lock() == "kept"


def test_thread_bound_objects_refuse_other_threads_and_are_released_when_dropped_there():
    class Payload:
        pass

    payload = Payload()
    ref = weakref.ref(payload)
    bound = probe.thread_bound(payload)
    del payload
    assert bound.touch() is ref()

    raised = []

    def use():
        try:
            bound.touch()
        except RuntimeError as e:  # the panic exception
            raised.append(e)

    t = threading.Thread(target=use)
    t.start()
    t.join()
    assert len(raised) == 1 and type(raised[0]).__name__ == "PanicException"
    assert "_vezuzo_probe::ThreadBound is unsendable, but sent to another thread" in str(raised[0])
    assert bound.touch() is ref()  # still usable on its own thread

    reports = []
    old_hook = sys.unraisablehook
    sys.unraisablehook = lambda report: reports.append(report)
    try:
        holder = [bound]
        del bound
        t = threading.Thread(target=holder.clear)
        t.start()
        t.join()
    finally:
        sys.unraisablehook = old_hook
    assert [str(r.exc_value) for r in reports] == [
        "_vezuzo_probe::ThreadBound is unsendable, but is being dropped on another thread"]
    assert ref() is None  # released, not leaked
