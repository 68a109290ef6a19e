#include "engine/physics/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/joint.hpp"
#include "engine/physics/rigidbody.hpp"

namespace hv {

void register_physics_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<Rigidbody>("Rigidbody");
  // The abstract bases are registered too, so references can name them ({"component": "Collider"}).
  registry.add<Collider>("Collider");
  registry.add<BoxCollider>("BoxCollider");
  registry.add<SphereCollider>("SphereCollider");
  registry.add<CapsuleCollider>("CapsuleCollider");
  registry.add<MeshCollider>("MeshCollider");
  registry.add<Joint>("Joint");
  registry.add<HingeJoint>("HingeJoint");
  registry.add<ConeTwistJoint>("ConeTwistJoint");
}

}  // namespace hv
