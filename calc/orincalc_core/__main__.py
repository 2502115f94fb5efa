"""orincalc itself: python3 -m orincalc_core serve ... (the launcher bin/orincalc runs this)."""
import sys

try:
    import uno  # noqa: F401
except ImportError:
    sys.stderr.write("orincalc: the Python module uno is missing; install python3-uno "
                     "(and run orincalc with /usr/bin/python3)\n")
    sys.exit(1)

from .serve import main

sys.exit(main())
