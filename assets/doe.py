# The doe: the deer's body a little smaller, without antlers.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402
from deer import build_deer  # noqa: E402

if __name__ == "__main__":
    b, rig, clips = build_deer(antlers=False, size=0.85)
    kit.export("doe", b, rig, clips, budget=2500)
