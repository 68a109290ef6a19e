# Renders the creature models in a row, each posed in one clip, with Blender's own renderer:
#   blender -b --factory-startup --python-exit-code 1 --python scripts/render_creatures.py -- OUT.png \
#       assets/rabbit.glb:walk:0.2 assets/fox.glb:idle:0 ...
# A look at the art, not a test: the game draws the models with its own renderer.
import math
import sys

import bpy
import numpy
from mathutils import Vector

# Debian's Blender 3.4 glTF importer still names numpy.bool, which numpy 1.24 dropped.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

args = sys.argv[sys.argv.index("--") + 1:]
out, items = args[0], args[1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.samples = 48
scene.cycles.use_denoising = False
scene.render.resolution_x, scene.render.resolution_y = 1600, 400
scene.render.fps = 30

material = bpy.data.materials.new("VertexColour")
material.use_nodes = True
nodes = material.node_tree.nodes
bsdf = nodes["Principled BSDF"]
attr = nodes.new("ShaderNodeVertexColor")
attr.layer_name = "Color"
material.node_tree.links.new(attr.outputs["Color"], bsdf.inputs["Base Color"])
bsdf.inputs["Roughness"].default_value = 0.8

RENDER_FRAME = 200
x = 0.0
tallest = 0.0
widths = []
for item in items:
    path, clip, t = item.split(":")
    before = set(bpy.data.objects)
    bpy.ops.import_scene.gltf(filepath=path)
    new = [o for o in bpy.data.objects if o not in before]
    arm = next(o for o in new if o.type == "ARMATURE")
    meshes = [o for o in new if o.type == "MESH"]
    for m in meshes:
        if m.data.color_attributes:
            attr.layer_name = m.data.color_attributes[0].name
        m.data.materials.clear()
        m.data.materials.append(material)
    top = next(o for o in new if o.parent is None)
    arm.animation_data_create()
    # The importer keeps each clip as an NLA track named after it.
    action = next((s.action for tr in arm.animation_data.nla_tracks for s in tr.strips if tr.name == clip), None)
    assert action is not None, "%s has no clip %s" % (path, clip)
    for track in list(arm.animation_data.nla_tracks):
        arm.animation_data.nla_tracks.remove(track)
    # One frame is rendered for all: each creature's clip is placed so that frame shows its own time.
    track = arm.animation_data.nla_tracks.new()
    track.strips.new(clip, RENDER_FRAME - round(float(t) * scene.render.fps), action)
    arm.animation_data.action = None
    scene.frame_set(RENDER_FRAME)
    bpy.context.view_layer.update()
    size = max(max(abs(v[0]) for v in m.bound_box) for m in meshes) * max(m.matrix_world.to_scale()[0] for m in meshes)
    width = max(0.8, 2.6 * size)
    tallest = max(tallest, max(max(v[2] for v in m.bound_box) for m in meshes))
    x += width * 0.5
    top.location.x += x
    # Face the camera three-quarters on.
    top.rotation_mode = "XYZ"
    top.rotation_euler.z += math.radians(-35)
    x += width * 0.5
    widths.append(width)

ground = bpy.data.meshes.new("Ground")
ground.from_pydata([(-50, -50, 0), (50, -50, 0), (50, 50, 0), (-50, 50, 0)], [], [(0, 1, 2, 3)])
g = bpy.data.objects.new("Ground", ground)
scene.collection.objects.link(g)
gm = bpy.data.materials.new("Grass")
gm.use_nodes = True
gm.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.33, 0.55, 0.25, 1)
ground.materials.append(gm)

sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
sun.data.energy = 3.0
sun.rotation_euler = (math.radians(50), 0, math.radians(30))
scene.collection.objects.link(sun)
world = bpy.data.worlds.new("Sky")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.55, 0.7, 0.9, 1)
world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.8
scene.world = world

cam = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
scene.collection.objects.link(cam)
scene.camera = cam
centre = x * 0.5
cam.data.type = "ORTHO"
aspect = scene.render.resolution_x / scene.render.resolution_y
cam.data.ortho_scale = max(x * 1.02, 1.7 * aspect * tallest, 2.0)
cam.location = Vector((centre, -12.0, 4.0))
direction = Vector((centre, 0.0, 0.6)) - cam.location
cam.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()
scene.render.filepath = out
bpy.ops.render.render(write_still=True)
