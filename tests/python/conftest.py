import os
import sys

import pytest

import _verodavi


@pytest.fixture(scope="session")
def vd():
    return _verodavi


def pytest_collection_modifyitems(config, items):
    """VERODAVI_TEST_SHARD=i/n keeps every n-th test from the i-th on: n processes share the suite
    (./dev sanitize runs it so), and the cases of one parametrized test spread across them."""
    shard = os.environ.get("VERODAVI_TEST_SHARD")
    if not shard:
        return
    i, n = (int(x) for x in shard.split("/"))
    kept = items[i::n]
    config.hook.pytest_deselected(items=[t for k, t in enumerate(items) if k % n != i])
    items[:] = kept
