// The two effect samples: the shot (boom.wav) and the meteor bursting (m_exp.wav), made by
// integer synthesis at 22050 Hz, the rate the game plays them at. Both open with a few samples
// of fade-in and fade out to exact silence, so starting or cutting them never clicks.
//
// Who calls: make_data; pure.
#pragma once

#include <cstdint>
#include <vector>

namespace maker {

constexpr int kEffectRate = 22050;

std::vector<std::int16_t> MakeShotSound();
std::vector<std::int16_t> MakeExplosionSound();

// A RIFF WAVE file: PCM, mono, 16-bit, kEffectRate.
std::vector<std::uint8_t> EncodeWave(const std::vector<std::int16_t>& samples);

}  // namespace maker
