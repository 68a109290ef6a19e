# Shared pieces of the creature scripts: bodies made of smooth parts, bone rigs, clips, and the
# export to glTF. Run inside Blender (`make assets`); nothing here is needed to build or play.
#
# Every script works in the game's frame: x right, y up, z forward, metres and degrees, with
# rotations as in the engine (Euler applied z, then x, then y; +x pitch dips the nose). The kit
# turns that into Blender's frame (forward -Y, up +Z) once, so the exported file faces +Z.
#
# Rules that keep the files stable and the clips honest:
# - geometry, bones and keys are generated in a fixed order and nothing asks Blender to sort or
#   triangulate, so the same script writes the same bytes;
# - each part belongs to one bone (weight 1), so a clip's pose can be skinned here exactly;
# - every clip frame is solved against the ground: the "root" bone is raised so the lowest point
#   of the posed body sits at the clip's lift (0 keeps the feet planted, more leaves the ground);
# - a leg is two bones, hip to knee and knee to foot, and steps by bending, never by scaling;
# - colours are stored per vertex, clips are keyed from frame 0 at 30 frames a second, and no
#   bone that scales has children.

import math
import os
import sys
import time

import bpy
import numpy as np
from mathutils import Matrix, Quaternion, Vector

FPS = 30

# The game's frame to Blender's: (x, y, z) -> (-x, -z, y). A mirror, so windings are fixed per face.
_G2B = Matrix(((-1.0, 0.0, 0.0), (0.0, 0.0, -1.0), (0.0, 1.0, 0.0)))


def g2b(v):
    return _G2B @ Vector(v)


def euler(deg):
    """The engine's quat_from_euler: qy * qx * qz, as a 3x3 matrix in the game's frame."""
    x, y, z = (math.radians(a) for a in deg)
    return (Matrix.Rotation(y, 3, "Y") @ Matrix.Rotation(x, 3, "X") @ Matrix.Rotation(z, 3, "Z"))


# ---- Bodies ----

def lathe_sphere(rings):
    """Profile of a unit-diameter sphere: (radius, y) from the top pole to the bottom one."""
    return [(0.5 * math.sin(math.pi * i / rings), 0.5 * math.cos(math.pi * i / rings)) for i in range(rings + 1)]


def lathe_capsule(rings, length):
    """A capsule of diameter 1 and total length `length` along y (length >= 1)."""
    half = max(0.0, (length - 1.0) * 0.5)
    top = [(0.5 * math.sin(0.5 * math.pi * i / rings), half + 0.5 * math.cos(0.5 * math.pi * i / rings)) for i in range(rings + 1)]
    bottom = [(r, -y) for r, y in reversed(top)]
    return top + bottom


def lathe_cone():
    """Apex at y = 0.5, base of diameter 1 at y = -0.5."""
    return [(0.0, 0.5), (0.5, -0.5), (0.0, -0.5)]


class Body:
    """Triangles in the game's frame, each vertex with a colour and one bone."""

    def __init__(self):
        self.verts = []
        self.colors = []
        self.bones = []
        self.tris = []

    def lathe(self, profile, segments, at, size, bone, color, rot=(0, 0, 0)):
        """Sweeps `profile` round y (poles where the radius is 0), scales by `size`, turns by `rot`, moves to `at`."""
        basis = rot if isinstance(rot, Matrix) else euler(rot)
        s = Vector(size)
        centre = Vector(at)
        rows = []
        for r, y in profile:
            count = 1 if r == 0.0 else segments
            row = []
            for j in range(count):
                a = 2.0 * math.pi * j / segments
                local = Vector((r * math.cos(a) * s.x, y * s.y, r * math.sin(a) * s.z))
                row.append(len(self.verts))
                self.verts.append(centre + basis @ local)
                self.colors.append(tuple(color))
                self.bones.append(bone)
            rows.append(row)
        for a, b in zip(rows, rows[1:]):
            for j in range(segments):
                j1 = (j + 1) % segments
                if len(a) == 1:
                    self._tri(a[0], b[j1], b[j], centre)
                elif len(b) == 1:
                    self._tri(a[j], a[j1], b[0], centre)
                else:
                    self._tri(a[j], a[j1], b[j1], centre)
                    self._tri(a[j], b[j1], b[j], centre)

    def _tri(self, a, b, c, centre):
        # Faces point away from the part's centre in Blender's frame (every part is convex).
        pa, pb, pc = (g2b(self.verts[i]) for i in (a, b, c))
        n = (pb - pa).cross(pc - pa)
        if n.length_squared < 1e-16:
            return
        if n.dot((pa + pb + pc) / 3.0 - g2b(centre)) < 0.0:
            b, c = c, b
        self.tris.append((a, b, c))

    def sphere(self, at, size, bone, color, rot=(0, 0, 0), detail=1):
        segments, rings = ((8, 5), (12, 7), (16, 9))[detail]
        self.lathe(lathe_sphere(rings), segments, at, size, bone, color, rot)

    def capsule(self, at, size, bone, color, rot=(0, 0, 0), detail=1):
        """`size` is (diameter x, length y, diameter z); the capsule lies along its own y."""
        segments, rings = ((6, 2), (10, 3), (14, 4))[detail]
        d = max(size[0], size[2])
        self.lathe(lathe_capsule(rings, size[1] / d), segments, at, (size[0], d, size[2]), bone, color, rot)

    def limb(self, a, b, diameter, bone, color, detail=0):
        """A capsule from point a to point b (its ends round over them)."""
        a, b = Vector(a), Vector(b)
        d = b - a
        basis = Vector((0.0, 1.0, 0.0)).rotation_difference(d.normalized()).to_matrix()
        self.capsule(tuple((a + b) * 0.5), (diameter, d.length + diameter, diameter), bone, color, basis, detail)

    def cone(self, at, size, bone, color, rot=(0, 0, 0), segments=10):
        self.lathe(lathe_cone(), segments, at, size, bone, color, rot)


# ---- Rigs ----

class Rig:
    """Bones by name, each with a parent and a joint point (game frame, rest pose)."""

    def __init__(self):
        self.names = []
        self.parent = {}
        self.head = {}
        self.add("root", None, (0.0, 0.0, 0.0))

    def add(self, name, parent, head):
        assert name not in self.head, name
        assert parent is None or parent in self.head, parent
        self.names.append(name)
        self.parent[name] = parent
        self.head[name] = Vector(head)
        return name


class Pose:
    """Per bone: offset (game units), rotation (game Euler degrees) and scale, relative to rest."""

    def __init__(self):
        self.loc = {}
        self.rot = {}
        self.scale = {}

    def move(self, bone, offset):
        old = self.loc.get(bone, Vector((0, 0, 0)))
        self.loc[bone] = old + Vector(offset)
        return self

    def turn(self, bone, deg):
        """`deg` is game Euler degrees or a 3x3 rotation (a bend about a leg's own axis)."""
        old = self.rot.get(bone, Matrix.Identity(3))
        self.rot[bone] = old @ (deg if isinstance(deg, Matrix) else euler(deg))
        return self

    def grow(self, bone, s):
        self.scale[bone] = Vector(s)
        return self


def world_matrices(rig, pose):
    """Each bone's posed matrix times its inverse rest matrix, in the game's frame."""
    out = {}
    world = {}
    for name in rig.names:
        parent = rig.parent[name]
        rel = rig.head[name] - (rig.head[parent] if parent else Vector((0, 0, 0)))
        local = Matrix.Translation(rel + pose.loc.get(name, Vector((0, 0, 0))))
        local = local @ pose.rot.get(name, Matrix.Identity(3)).to_4x4()
        s = pose.scale.get(name)
        if s is not None:
            local = local @ Matrix.Diagonal((s.x, s.y, s.z, 1.0))
        world[name] = (world[parent] @ local) if parent else local
        out[name] = world[name] @ Matrix.Translation(-rig.head[name])
    return out


def lowest_point(body, rig, pose, arrays):
    verts, bone_of = arrays
    skin = world_matrices(rig, pose)
    low = math.inf
    for i, name in enumerate(rig.names):
        idx = bone_of == i
        if not idx.any():
            continue
        m = np.array(skin[name])
        p = verts[idx] @ m[:3, :3].T + m[:3, 3]
        low = min(low, float(p[:, 1].min()))
    return low


class Clip:
    """`pose_at(t)` gives the pose at t seconds; `lift_at(t)` the height of the lowest point (None: no solve)."""

    def __init__(self, name, seconds, pose_at, lift_at=lambda t: 0.0):
        self.name = name
        self.frames = max(1, round(seconds * FPS))
        self.pose_at = pose_at
        self.lift_at = lift_at


# ---- Blender ----

def _reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    for block in (bpy.data.actions, bpy.data.meshes, bpy.data.armatures, bpy.data.materials):
        for item in list(block):
            block.remove(item)


def _build_armature(rig):
    data = bpy.data.armatures.new("Skeleton")
    arm = bpy.data.objects.new("Skeleton", data)
    bpy.context.scene.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    edit = {}
    for name in rig.names:
        b = data.edit_bones.new(name)
        h = g2b(rig.head[name])
        b.head = h
        b.tail = h + Vector((0.0, 0.0, 0.05))
        b.roll = 0.0
        b.use_connect = False
        parent = rig.parent[name]
        if parent:
            b.parent = edit[parent]
        edit[name] = b
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in arm.pose.bones:
        pb.rotation_mode = "QUATERNION"
    return arm


def _build_mesh(body, rig, arm, name):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata([tuple(g2b(v)) for v in body.verts], [], body.tris)
    for poly in mesh.polygons:
        poly.use_smooth = True
    colors = mesh.color_attributes.new("Color", "FLOAT_COLOR", "POINT")
    for i, c in enumerate(body.colors):
        colors.data[i].color = (c[0], c[1], c[2], c[3] if len(c) > 3 else 1.0)
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    groups = {n: obj.vertex_groups.new(name=n) for n in rig.names}
    by_bone = {}
    for i, b in enumerate(body.bones):
        by_bone.setdefault(b, []).append(i)
    for b in rig.names:
        if b in by_bone:
            groups[b].add(by_bone[b], 1.0, "REPLACE")
    obj.parent = arm
    mod = obj.modifiers.new("Skeleton", "ARMATURE")
    mod.object = arm
    return obj


def _key_clips(arm, rig, body, clips):
    verts = np.array([tuple(v) for v in body.verts], dtype=np.float64)
    bone_of = np.array([rig.names.index(b) for b in body.bones])
    # Bone rest frames in armature space (all bones point up, so this is one turn for all).
    rest = {b.name: b.matrix_local.to_3x3() for b in arm.data.bones}
    arm.animation_data_create()
    solved = {}
    for clip in clips:
        action = bpy.data.actions.new(clip.name)
        action.use_fake_user = True
        curves = {}
        for name in rig.names:
            path = 'pose.bones["%s"]' % name
            for prop, count in (("location", 3), ("rotation_quaternion", 4), ("scale", 3)):
                for k in range(count):
                    fc = action.fcurves.new(path + "." + prop, index=k, action_group=name)
                    fc.keyframe_points.add(clip.frames + 1)
                    curves[(name, prop, k)] = fc
        lows = []
        for f in range(clip.frames + 1):
            t = f / FPS
            pose = clip.pose_at(t)
            lift = clip.lift_at(t)
            if lift is not None:
                low = lowest_point(body, rig, pose, (verts, bone_of))
                pose.move("root", (0.0, lift - low, 0.0))
            lows.append(lowest_point(body, rig, pose, (verts, bone_of)))
            for name in rig.names:
                r0 = rest[name]
                loc = r0.transposed() @ (_G2B @ pose.loc.get(name, Vector((0, 0, 0))))
                rot_b = _G2B @ pose.rot.get(name, Matrix.Identity(3)) @ _G2B.transposed()
                q = (r0.transposed() @ rot_b @ r0).to_quaternion()
                s = pose.scale.get(name, Vector((1, 1, 1)))
                values = {"location": tuple(loc), "rotation_quaternion": (q.w, q.x, q.y, q.z), "scale": (s.x, s.y, s.z)}
                for prop, vals in values.items():
                    for k, v in enumerate(vals):
                        kp = curves[(name, prop, k)].keyframe_points[f]
                        kp.co = (float(f), float(v))
                        kp.interpolation = "LINEAR"
        for fc in curves.values():
            fc.update()
        track = arm.animation_data.nla_tracks.new()
        track.name = clip.name
        strip = track.strips.new(clip.name, 0, action)
        strip.action_frame_start = 0
        strip.action_frame_end = clip.frames
        track.mute = True
        solved[clip.name] = (clip.frames / FPS, min(lows))
    arm.animation_data.action = None
    return solved


def export(name, body, rig, clips, budget):
    """Builds the creature and writes `<name>.glb` beside the calling script."""
    started = time.monotonic()
    assert len(body.tris) <= budget, "%s: %d triangles over the budget of %d" % (name, len(body.tris), budget)
    assert len(rig.names) <= 64, "%s: %d bones, the engine's palette holds 64" % (name, len(rig.names))
    _reset()
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.frame_start = 0
    scene.frame_end = max(c.frames for c in clips)
    arm = _build_armature(rig)
    _build_mesh(body, rig, arm, name)
    solved = _key_clips(arm, rig, body, clips)
    out = os.path.join(os.path.dirname(os.path.abspath(sys.argv[sys.argv.index("--python") + 1])), name + ".glb")
    bpy.ops.export_scene.gltf(
        filepath=out, export_format="GLB", export_yup=True, export_apply=False, export_texcoords=False,
        export_normals=True, export_colors=True, export_materials="NONE", export_skins=True,
        export_all_influences=False, export_def_bones=False, export_animations=True, export_frame_range=False,
        export_force_sampling=True, export_nla_strips=True, export_optimize_animation_size=False,
        export_current_frame=False, export_morph=False, export_cameras=False, export_lights=False,
        export_extras=False)
    print("%s: %d triangles, %d bones, %d clips in %.2f s" % (name, len(body.tris), len(rig.names), len(clips),
                                                              time.monotonic() - started))
    for clip, (seconds, low) in solved.items():
        print("  %-8s %.3f s  lowest %.3f" % (clip, seconds, low))


# ---- Shared clip shapes ----

def cycle(t, seconds, offset=0.0):
    """The phase of a looping clip at t, as an angle in radians."""
    return 2.0 * math.pi * (t / seconds + offset)


def ease(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3.0 - 2.0 * x)


def pulse(t, start, peak, end):
    """0 before start, rises to 1 at peak, back to 0 at end (smoothly)."""
    if t <= start or t >= end:
        return 0.0
    if t < peak:
        return ease((t - start) / (peak - start))
    return 1.0 - ease((t - peak) / (end - peak))


# ---- Walkers: legs, gaits and the clips most creatures share ----

class Leg:
    """A leg of two bones: `bone` from the hip to the knee and `low` (its child) from the knee to the
    foot. "pitch" legs hang down and step fore and aft, the knee bending in the plane they swing in:
    `bend` 1 puts the knee forward and folds the foot back (a fore leg), -1 puts it back and folds
    the foot forward (a hind leg's hock, a bird's ankle). "sweep" legs reach out sideways with the
    knee up and sweep round the hip (insects, spiders). `phase` in cycles."""

    def __init__(self, bone, side, phase, kind="pitch", bend=1.0):
        self.bone = bone
        self.low = bone + "_low"
        self.side = side
        self.phase = phase
        self.kind = kind
        self.bend = bend

    def build(self, rig, body, parent, hip, knee, foot, width, color, low_width=None, low_color=None, detail=0):
        """Adds both bones and a capsule on each. Both capsules round over the knee, the lower no
        wider than the upper, so the bent knee shows no crack; the foot's own parts go on `low`."""
        rig.add(self.bone, parent, hip)
        rig.add(self.low, self.bone, knee)
        body.limb(hip, knee, width, self.bone, color, detail)
        body.limb(knee, foot, low_width or width, self.low, low_color or color, detail)
        self.hip, self.knee, self.foot = Vector(hip), Vector(knee), Vector(foot)
        # The plane the leg bends in, and the side of the hip-to-foot line its knee keeps to.
        if self.kind == "pitch":
            self.axis = Vector((1.0, 0.0, 0.0))
            self.pole = Vector((0.0, 0.0, self.bend))
        else:
            self.axis = (self.knee - self.hip).cross(self.foot - self.knee).normalized()
            self.pole = Vector((0.0, 1.0, 0.0))
        return self

    @property
    def height(self):
        return self.hip.y - self.foot.y

    def _flat(self, w):
        """`w` in the bend plane: along the rest hip-to-foot line, and across it."""
        u = self.foot - self.hip
        u = (u - self.axis * u.dot(self.axis)).normalized()
        v = self.axis.cross(u)
        return Vector((w.dot(u), w.dot(v)))

    def reach_of(self):
        return (self._flat(self.knee - self.hip).length + self._flat(self.foot - self.knee).length) * 0.999

    def crouch_for(self, stride):
        """How far the hip must drop for the foot to reach `stride` ahead of and behind its rest place."""
        f = self.foot - self.hip
        far = max(abs(f.z + stride), abs(f.z - stride))
        return max(0.0, -f.y - math.sqrt(max(0.0, self.reach_of() ** 2 - far * far)))

    def reach(self, p, target):
        """Bends the hip and the knee (about the leg's axis) so the foot reaches `target`, a point in
        the rest frame of the leg's parent; past its reach the leg points at it straight."""
        a = self._flat(self.knee - self.hip)
        b = self._flat(self.foot - self.knee)
        l1, l2 = a.length, b.length
        t = self._flat(target - self.hip)
        dist = min(max(t.length, abs(l1 - l2) + 1e-6), (l1 + l2) * (1.0 - 1e-6))
        cos_hip = (l1 * l1 + dist * dist - l2 * l2) / (2.0 * l1 * dist)
        alpha = math.acos(min(1.0, max(-1.0, cos_hip)))
        pole = self._flat(self.pole)
        if t.x * pole.y - t.y * pole.x < 0.0:
            alpha = -alpha
        along = math.atan2(t.y, t.x)
        knee = Vector((math.cos(along + alpha), math.sin(along + alpha))) * l1
        foot = Vector((math.cos(along), math.sin(along))) * dist
        low = foot - knee
        upper = along + alpha - math.atan2(a.y, a.x)
        lower = math.atan2(low.y, low.x) - math.atan2(b.y, b.x) - upper
        p.turn(self.bone, Matrix.Rotation(upper, 3, self.axis))
        p.turn(self.low, Matrix.Rotation(lower, 3, self.axis))


def step_legs(p, legs, t, seconds, swing, lift=0.12):
    """One gait cycle every `seconds`. A planted foot travels back (a pitch leg) or round the hip
    (a sweep leg, `swing` degrees) and carries the body; in its swing it comes forward raised by
    `lift` of its hip's height, by the knee bending. No bone scales: the legs keep their length."""
    pitch = [leg for leg in legs if leg.kind == "pitch"]
    # One stride and one crouch for all, so the planted feet travel together on the ground; the
    # crouch lets every leg reach the ends of the stride, where the one that needs it most is straight.
    stride = 0.75 * min((leg.height for leg in pitch), default=0.0) * math.sin(math.radians(swing))
    crouch = max((leg.crouch_for(stride) for leg in pitch), default=0.0)
    for leg in legs:
        phi = cycle(t, seconds, leg.phase)
        up = lift * leg.height * max(0.0, -math.cos(phi))
        if leg.kind == "pitch":
            leg.reach(p, leg.foot + Vector((0.0, crouch + up, -stride * math.sin(phi))))
        else:
            p.turn(leg.bone, (0.0, leg.side * swing * math.sin(phi), 0.0))
            leg.reach(p, leg.foot + Vector((0.0, up, 0.0)))


class Walker:
    """The shared clips of a legged creature, from a few numbers of its own."""

    def __init__(self, legs, body="body", head="head", tail=(), swing=25.0, stride=(0.8, 0.5), lunge=0.2,
                 attack="lunge", die="side", neck=None):
        self.legs = legs
        self.body = body
        self.head = head
        self.tail = tail
        self.swing = swing
        self.walk_seconds, self.run_seconds = stride
        self.lunge = lunge
        self.attack_style = attack
        self.die_style = die
        self.neck = neck

    def idle(self, seconds):
        def pose(t):
            p = Pose()
            phi = cycle(t, seconds)
            p.turn(self.head, (-4.0 * math.sin(2.0 * phi), 16.0 * math.sin(phi), 0.0))
            p.turn(self.body, (0.0, 0.0, 1.5 * math.sin(phi)))
            for i, bone in enumerate(self.tail):
                p.turn(bone, (0.0, 12.0 * math.sin(phi - 0.6 * i), 0.0))
            return p
        return Clip("idle", seconds, pose)

    def walk(self, name, seconds, cycles, swing_scale=1.0):
        def pose(t):
            p = Pose()
            step_legs(p, self.legs, t, seconds / cycles, self.swing * swing_scale)
            phi = cycle(t, seconds / cycles)
            p.turn(self.head, (3.0 * swing_scale * math.sin(2.0 * phi), 0.0, 0.0))
            p.turn(self.body, (0.0, 2.0 * math.sin(phi), 0.0))
            for i, bone in enumerate(self.tail):
                p.turn(bone, (0.0, 10.0 * swing_scale * math.sin(phi - 0.7 * i), 0.0))
            return p
        return Clip(name, seconds, pose)

    def attack(self, seconds, name="attack"):
        def pose(t):
            p = Pose()
            k = pulse(t, 0.15 * seconds, 0.45 * seconds, 0.9 * seconds)
            wind = pulse(t, 0.0, 0.15 * seconds, 0.45 * seconds)
            p.move(self.body, (0.0, 0.0, self.lunge * 0.5 * k - 0.05 * wind))
            if self.attack_style == "rear":
                p.turn(self.body, (-25.0 * k, 0.0, 0.0))
                for leg in self.legs[:2]:
                    p.turn(leg.bone, (0.0, 0.0, -35.0 * leg.side * k))
            elif self.attack_style == "sting":
                for i, bone in enumerate(self.tail):
                    p.turn(bone, (18.0 * k - 8.0 * wind, 0.0, 0.0))
                p.turn(self.body, (6.0 * k, 0.0, 0.0))
            else:
                p.turn(self.body, (8.0 * k - 4.0 * wind, 0.0, 0.0))
            p.move(self.head, (0.0, 0.0, self.lunge * 0.5 * k))
            p.turn(self.head, (12.0 * k - 10.0 * wind, 0.0, 0.0))
            return p
        return Clip(name, seconds, pose)

    def eat(self, seconds):
        def pose(t):
            p = Pose()
            chew = math.sin(cycle(t, seconds / 4.0))
            p.turn(self.body, (6.0, 0.0, 0.0))
            if self.neck:
                p.turn(self.neck, (35.0, 0.0, 0.0))
            p.turn(self.head, (25.0 + 8.0 * chew, 0.0, 0.0))
            return p
        return Clip("eat", seconds, pose)

    def die(self, seconds):
        def pose(t):
            p = Pose()
            fall = ease((t - 0.1) / (0.55 * seconds))
            if self.die_style == "flip":
                p.turn(self.body, (0.0, 0.0, 175.0 * fall))
                curl = ease((t - 0.3 * seconds) / (0.5 * seconds))
                for leg in self.legs:
                    if leg.kind == "sweep":
                        p.turn(leg.bone, (0.0, 0.0, 40.0 * leg.side * curl))
                        p.turn(leg.low, (0.0, 0.0, -45.0 * leg.side * curl))
            else:
                p.turn(self.body, (0.0, 0.0, 85.0 * fall))
                for leg in self.legs:
                    p.turn(leg.bone, (20.0 * fall * (1 if leg.phase else -1), 0.0, 0.0))
                    # The knees give way as it falls: fore feet fold back, hind feet forward.
                    p.turn(leg.low, (30.0 * leg.bend * fall, 0.0, 0.0))
            p.turn(self.head, (-15.0 * fall, 0.0, 0.0))
            return p
        return Clip("die", seconds, pose)

    def hit(self, seconds):
        """Struck: the body jolts back and up, the head recoils, then all settles."""
        def pose(t):
            p = Pose()
            k = pulse(t, 0.0, 0.12 * seconds / 0.5, seconds)
            p.move(self.body, (0.0, 0.0, -0.3 * self.lunge * k))
            p.turn(self.body, (-10.0 * k, 0.0, 4.0 * k))
            p.turn(self.head, (-18.0 * k, 0.0, 0.0))
            return p
        return Clip("hit", seconds, pose)

    def turn(self, name, seconds, direction):
        """Turning on the spot (the game turns the body): the legs step, the head leads the turn."""
        def pose(t):
            p = Pose()
            step_legs(p, self.legs, t, seconds, self.swing * 0.6)
            p.turn(self.head, (0.0, 25.0 * direction * math.sin(math.pi * t / seconds), 0.0))
            p.turn(self.body, (0.0, 6.0 * direction * math.sin(math.pi * t / seconds), 0.0))
            return p
        return Clip(name, seconds, pose)

    def launch(self, seconds):
        """Thrown into the air (the game moves the body): legs flail, the body tips up."""
        def pose(t):
            p = Pose()
            k = math.sin(math.pi * t / seconds)
            step_legs(p, self.legs, t, seconds / 3.0, self.swing * 1.5, lift=0.3)
            p.turn(self.body, (-25.0 * k, 0.0, 0.0))
            p.turn(self.head, (-15.0 * k, 0.0, 0.0))
            return p
        return Clip("launch", seconds, pose, lambda t: 0.05 * math.sin(math.pi * t / seconds))
