import os
import sys

import pytest

import _verodavi


@pytest.fixture(scope="session")
def vd():
    return _verodavi
