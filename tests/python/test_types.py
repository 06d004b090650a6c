# The module's version, and its type stub installed beside it in the
# package: mypy's stubtest finds the stub as a user's mypy does (a PEP 561
# package, no MYPYPATH), every name of the module is in the stub, and each
# function's parameters, their kinds and defaults are those the module itself
# states.
import ast
import os
import subprocess
import sys
from pathlib import Path

import pytest

import timing_adjust as ta
from conftest import run_program

STUB = Path(ta.__file__).with_name("__init__.pyi")


def test_version_is_the_commands():
    assert run_program("--version").stdout.strip() == "timing-adjust " + ta.__version__


def test_stubtest_finds_the_stub_and_the_module_agree():
    env = {name: value for name, value in os.environ.items() if name != "MYPYPATH"}
    assert STUB.with_name("py.typed").is_file()
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "timing_adjust"], capture_output=True, text=True,
                          env=env)
    assert done.returncode == 0, done.stdout + done.stderr


def parameters(function):
    """(name, kind, default) of each parameter of a def."""
    a = function.args
    plain = a.posonlyargs + a.args
    defaults = [None] * (len(plain) - len(a.defaults)) + a.defaults
    out = [(p.arg, "positional", d) for p, d in zip(plain, defaults)]
    out += [(p.arg, "keyword", d) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    return [(name, kind, None if d is None else ast.literal_eval(d)) for name, kind, d in out]


STUB_FUNCTIONS = {node.name: node for node in ast.parse(STUB.read_text()).body if isinstance(node, ast.FunctionDef)}


def test_the_stub_has_every_function_of_the_module():
    public = {name for name in dir(ta) if callable(getattr(ta, name)) and not name.startswith("_")
              and not isinstance(getattr(ta, name), type)}
    assert set(STUB_FUNCTIONS) == public


@pytest.mark.parametrize("name", sorted(STUB_FUNCTIONS))
def test_each_functions_parameters_are_the_modules(name):
    # The module states its signature on the first line of the docstring.
    signature = getattr(ta, name).__doc__.splitlines()[0]
    module_function = ast.parse(f"def {signature}: pass").body[0]
    assert parameters(STUB_FUNCTIONS[name]) == parameters(module_function)
    assert getattr(ta, name).__doc__.count("\n") > 3  # parameters and what it returns
