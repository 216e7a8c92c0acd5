import _verodavi


def test_module_imports_from_build():
    assert _verodavi.__name__ == "_verodavi"
