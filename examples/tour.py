"""A short tour of what _verodavi can do."""
import _verodavi

print("_verodavi loaded from", _verodavi.__file__)
