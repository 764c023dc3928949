"""Every function, on success and on each failure path, repeated many times: nothing
it creates may outlive the call, and its arguments' reference counts come back."""

import sys

import pytest

from support.call_table import BIG, CALLS
from support.leakcheck import leaks


@pytest.mark.parametrize("call", CALLS, ids=[f"{i}-{c[0].__name__}" for i, c in enumerate(CALLS)])
def test_no_leaks(call, monkeypatch):
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: None)
    fn, args, kwargs, raises = call
    assert leaks(fn, *args, raises=raises, **kwargs) is None


def test_the_checker_sees_a_leak():
    kept = []
    assert leaks(lambda x: kept.append([x]), BIG) is not None
