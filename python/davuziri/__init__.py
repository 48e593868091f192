"""davuziri: a SHACL engine with a native core."""

from davuziri import _vezuzo
from davuziri._vezuzo import __version__

__all__ = ["__version__"]
