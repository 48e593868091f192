"""Enumeration classes: ConstraintKind."""

import operator
import threading

import pytest

import _vezuzo_probe as probe
from davuziri import _vezuzo

ConstraintKind = _vezuzo.ConstraintKind
MEMBERS = ["Unknown", "Top", "Constant", "ClassMembership", "ValueType", "NodeKind", "Closed", "Equals",
           "Disjoint", "LessThan", "LessThanOrEquals", "UniqueLang", "Negation", "Conjunction",
           "Disjunction", "Cardinality", "Sparql", "Expression"]


def test_members_in_number_order_with_names_and_numbers():
    registered = [k for k, v in vars(ConstraintKind).items() if type(v) is ConstraintKind]
    assert registered == MEMBERS
    for number, name in enumerate(MEMBERS):
        member = getattr(ConstraintKind, name)
        assert int(member) == number
        assert repr(member) == str(member) == f"ConstraintKind.{name}"
        assert member  # every member is true, Unknown included


@pytest.mark.parametrize("other,equal", [
    (1, True), (True, True), (2, False), (1.0, False), ("Top", False), (2**64 + 1, False), (-1, False),
    (None, False),
])
def test_equality_with_other_objects(other, equal):
    assert (ConstraintKind.Top == other) is equal
    assert (ConstraintKind.Top != other) is (not equal)
    assert (other == ConstraintKind.Top) is equal


def test_members_of_one_enumeration():
    assert ConstraintKind.Top == ConstraintKind.Top
    assert ConstraintKind.Top != ConstraintKind.Constant
    assert ConstraintKind.Unknown == 0


def test_hash_agrees_with_equality():
    for number, name in enumerate(MEMBERS):
        assert hash(getattr(ConstraintKind, name)) == hash(number)
    assert {1: "int"}[ConstraintKind.Top] == "int"
    assert {ConstraintKind.Top: "member"}[1] == "member"
    assert len({ConstraintKind.Top, 1, True}) == 1


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge])
def test_ordering_is_refused(op):
    with pytest.raises(TypeError):
        op(ConstraintKind.Top, ConstraintKind.Constant)
    with pytest.raises(TypeError):
        op(ConstraintKind.Top, 1)


def test_members_are_not_indexes():
    assert int(ConstraintKind.Expression) == 17
    with pytest.raises(TypeError):
        operator.index(ConstraintKind.Top)
    with pytest.raises(TypeError):
        [0, 1, 2][ConstraintKind.Top]


def test_stored_member_numbers_give_the_shared_members():
    kind_cls = probe.classes()[1]
    for number, name in enumerate(MEMBERS):
        assert probe.constraint_kind(number) is getattr(kind_cls, name)
    results = []
    threads = [threading.Thread(target=lambda: results.append(probe.constraint_kind(1))) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r is kind_cls.Top for r in results)


def test_members_of_different_enumeration_types_are_never_equal():
    # The probe module holds its own copy of the class: same numbers, another type.
    other = probe.classes()[1]
    assert other is not ConstraintKind
    assert (other.Top != ConstraintKind.Top) is True
    assert hash(other.Top) == hash(ConstraintKind.Top)
