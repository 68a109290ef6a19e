#pragma once

/// Registers the ads behaviours with the class registry (idempotent).
void register_ads_types();
