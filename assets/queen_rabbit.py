# The queen of the clan: the rabbit with a slender gold crown.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402
import rabbit  # noqa: E402
from king_rabbit import crown  # noqa: E402

if __name__ == "__main__":
    body, rig = rabbit.build_rabbit(crown(0.15, 7, False))
    kit.export("queen_rabbit", body, rig, rabbit.clips(), budget=2800)
