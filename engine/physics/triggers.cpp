// Trigger overlaps: read from the contact manifolds after each step, compared with the previous
// step's, and delivered to behaviours in one place (never from inside Bullet).

#include <algorithm>

#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

using detail::TriggerEvent;
using detail::TriggerPair;

void PhysicsWorld::Impl::collect_triggers() {
  current_pairs.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    // Only triggers lack a contact response, and the broadphase groups already ensure a body takes part.
    if (a->hasContactResponse() && b->hasContactResponse()) continue;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& point = m->getContactPoint(k);
      if (point.getDistance() >= 0.0f) continue;  // kept by Bullet for a while, but apart
      // For a compound, the point's index names the child: which of the body's colliders overlaps.
      const std::int32_t ea = entry_of(a, point.m_index0), eb = entry_of(b, point.m_index1);
      if (ea < 0 || eb < 0 || ea == eb) continue;
      TriggerPair pair;
      const std::uint64_t oa = colliders[static_cast<std::size_t>(ea)].order;
      const std::uint64_t ob = colliders[static_cast<std::size_t>(eb)].order;
      pair.order_a = std::min(oa, ob);
      pair.order_b = std::max(oa, ob);
      pair.entry_a = oa < ob ? ea : eb;
      pair.entry_b = oa < ob ? eb : ea;
      current_pairs.push_back(pair);
    }
  }
  std::sort(current_pairs.begin(), current_pairs.end());
  current_pairs.erase(std::unique(current_pairs.begin(), current_pairs.end(),
                                  [](const TriggerPair& x, const TriggerPair& y) { return x.same(y); }),
                      current_pairs.end());

  // Both lists are sorted: one merge gives exits, enters and stays in creation order.
  events.clear();
  std::size_t i = 0, j = 0;
  while (i < pairs.size() || j < current_pairs.size()) {
    if (j == current_pairs.size() || (i < pairs.size() && pairs[i] < current_pairs[j])) {
      events.push_back({pairs[i++], World::TriggerPhase::exit});
    } else if (i == pairs.size() || current_pairs[j] < pairs[i]) {
      events.push_back({current_pairs[j++], World::TriggerPhase::enter});
    } else {
      events.push_back({current_pairs[j++], World::TriggerPhase::stay});
      ++i;
    }
  }
  pairs.swap(current_pairs);
}

Collider* PhysicsWorld::Impl::live_collider(std::int32_t ci, std::uint64_t order) const {
  if (ci < 0 || static_cast<std::size_t>(ci) >= colliders.size()) return nullptr;
  const detail::ColliderEntry& e = colliders[static_cast<std::size_t>(ci)];
  return e.collider != nullptr && e.order == order ? e.collider : nullptr;
}

void PhysicsWorld::Impl::deliver_triggers() {
  // A hook may disable, destroy or create colliders: look both sides up again before every call.
  for (std::size_t k = 0; k < events.size(); ++k) {
    const TriggerEvent event = events[k];
    Collider* a = live_collider(event.pair.entry_a, event.pair.order_a);
    Collider* b = live_collider(event.pair.entry_b, event.pair.order_b);
    if (a == nullptr || b == nullptr) continue;
    world.send_trigger(a->game_object(), event.phase, *b);
    a = live_collider(event.pair.entry_a, event.pair.order_a);
    b = live_collider(event.pair.entry_b, event.pair.order_b);
    if (a == nullptr || b == nullptr) continue;
    world.send_trigger(b->game_object(), event.phase, *a);
  }
  events.clear();
}

void PhysicsWorld::Impl::drop_pairs_of(std::uint64_t order) {
  std::erase_if(pairs, [order](const TriggerPair& p) { return p.order_a == order || p.order_b == order; });
}

}  // namespace hv
