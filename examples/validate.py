"""Imports the native core and prints its version.

Validation of an example data graph against an example shapes graph takes its
place once the engine can run end to end.
"""

import davuziri
from davuziri import _vezuzo

print(f"davuziri {davuziri.__version__} (native core {_vezuzo.version()})")
print("exports:", ", ".join(_vezuzo.__all__))
