#include "engine/ui/register.hpp"

#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

namespace hv {

void register_ui_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<Text>("Text");
  registry.add<Image>("Image");
}

}  // namespace hv
