// Force-feedback decisions, apart from the devices that carry them out.
#pragma once

#include <cstdint>

#include "input/host_input.h"

namespace input {

// What the game's outputs ask of a device at a strength: spring and
// friction 0 .. 1, torque -1 .. 1.
struct EffectValues {
  float spring = 0, friction = 0, torque = 0;
};
EffectValues effect_values(const triforce::Outputs& outputs, float strength);

// The value last sent to an effect when nothing was sent since it was made
// or stopped.
inline constexpr float kNothingSent = -2.0f;

// What to do with one haptic effect for a new value. An effect that was
// stopped must also be run again: updating a stopped effect leaves it stopped.
enum class EffectStep { Keep, Update, UpdateAndRun };
EffectStep effect_step(float sent, float value);

// Gamepad rumble for a torque: low and high frequency motors, duration.
struct Rumble {
  uint16_t low = 0, high = 0;
  uint32_t ms = 0;
};
Rumble rumble_for(float torque);

// Whether a device gets its force feedback as gamepad rumble (and so needs
// refreshing before the rumble's time runs out).
bool rumbles(bool gamepad, bool haptic, bool any_effect, bool rumble_on);

}  // namespace input
