# The worker ant: the soldier's body, smaller, with a small head and no jaws to speak of.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402
from soldier_ant import build_ant  # noqa: E402

if __name__ == "__main__":
    b, rig, walker = build_ant(0.6, 1.0, False)
    clips = [walker.idle(2.0), walker.walk("walk", 0.8, 1), walker.walk("run", 0.5, 1, 1.4), walker.attack(0.7),
             walker.eat(1.2), walker.hit(0.5), walker.turn("turn_left", 0.6, -1.0), walker.turn("turn_right", 0.6, 1.0),
             walker.launch(0.9), walker.die(1.5)]
    kit.export("ant", b, rig, clips, budget=3000)
