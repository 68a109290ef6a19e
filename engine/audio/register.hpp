#pragma once

namespace hv {
/// Registers AudioSource and the AudioClip asset with the class registry (idempotent).
/// The scene loader reads WAV files through load_audio_clip (audio_clip.hpp).
void register_audio_types();
}  // namespace hv
