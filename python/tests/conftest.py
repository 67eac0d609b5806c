import os
import sys

# The module from this tree, whatever is installed.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
