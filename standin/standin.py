#!/usr/bin/env python3
"""Sonivane stand-in web server: the entry point.

Run as: standin.py --state-dir DIR [options]. Routes, control routes, fault
modes and options are documented in sonivane_standin/__init__.py.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from sonivane_standin.server import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
