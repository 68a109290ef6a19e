#pragma once

/// Registers the menu behaviours, and the engine classes their scenes use, with the class
/// registry (idempotent).
void register_menus_types();
