// Force-feedback decisions: effect records, values from the game's outputs,
// which effects to update or run again, and who rumbles.
#include "input/effects.h"

#include <gtest/gtest.h>

#include <vector>

namespace input {
namespace {

// The expected integers show scaling by 32767 with truncation toward zero: 0.5 gives 16383 (not
// 16384) and -0.25 gives -8191. The saturations stay at 0xFFFF whatever the strength.
TEST(Effects, Records) {
  SDL_HapticEffect spring = condition_effect(SDL_HAPTIC_SPRING, 0.5f);
  EXPECT_EQ(spring.type, SDL_HAPTIC_SPRING);
  EXPECT_EQ(spring.condition.direction.type, SDL_HAPTIC_STEERING_AXIS);
  EXPECT_EQ(spring.condition.length, SDL_HAPTIC_INFINITY);
  EXPECT_EQ(spring.condition.right_coeff[0], 16383);
  EXPECT_EQ(spring.condition.left_coeff[0], 16383);
  EXPECT_EQ(spring.condition.right_sat[0], 0xFFFF);
  EXPECT_EQ(spring.condition.left_sat[0], 0xFFFF);
  SDL_HapticEffect friction = condition_effect(SDL_HAPTIC_FRICTION, 1.0f);
  EXPECT_EQ(friction.type, SDL_HAPTIC_FRICTION);
  EXPECT_EQ(friction.condition.left_coeff[0], 32767);
  SDL_HapticEffect torque = constant_effect(-0.25f);
  EXPECT_EQ(torque.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(torque.constant.level, -8191);
  EXPECT_EQ(torque.constant.direction.type, SDL_HAPTIC_STEERING_AXIS);
  EXPECT_EQ(torque.constant.length, SDL_HAPTIC_INFINITY);
}

TEST(Effects, ValuesFromTheOutputs) {
  struct Case {
    uint16_t spring, friction, torque;
    float strength;
    EffectValues want;
  };
  // Torque is centred on 0x8000: 0xFFFF maps to 1, 0x0001 to -1 and 0xC000 to 0.5. Raw 0 is the
  // exception and means no torque. Strength scales all three values, and each result is clamped to
  // at most 1 in size, so 0.5 * 2 gives 1.
  const std::vector<Case> cases = {
      {0, 0, 0, 1, {0, 0, 0}},
      {32767, 16384, 0x8000, 1, {1, 16384 / 32767.0f, 0}},
      {65535, 65535, 0, 1, {1, 1, 0}},          // clamped; torque 0 means none at all
      {32767, 0, 0xFFFF, 1, {1, 0, 1}},
      {16384, 0, 0x0001, 1, {16384 / 32767.0f, 0, -1}},
      {16384, 0, 0xC000, 2, {1, 0, 1}},
      {16384, 0, 0xC000, 0.5f, {0.25f, 0, 0.25f}},
      {32767, 32767, 0x4000, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spring) + " " + std::to_string(c.torque) + " x" + std::to_string(c.strength));
    EffectValues v = effect_values(triforce::Outputs{c.spring, c.friction, c.torque}, c.strength);
    // A tolerance is used because the expected values come from float division, such as 16384 /
    // 32767.
    EXPECT_NEAR(v.spring, c.want.spring, 1e-4);
    EXPECT_NEAR(v.friction, c.want.friction, 1e-4);
    EXPECT_NEAR(v.torque, c.want.torque, 1e-4);
  }
}

TEST(Effects, WhichEffectsStartUpdateOrStay) {
  struct Case {
    float sent, value;
    EffectStep want;
  };
  // Equal values keep the effect as it is. Any change only updates it. kNothingSent always starts
  // the effect again, even when the new value is 0.
  const std::vector<Case> cases = {
      {0.5f, 0.5f, EffectStep::Keep},
      {0.5f, 0.25f, EffectStep::Update},
      {0.0f, 0.0f, EffectStep::Keep},
      {kNothingSent, 0.0f, EffectStep::UpdateAndRun},  // fresh, or stopped since
      {kNothingSent, 0.7f, EffectStep::UpdateAndRun},
      {-1.0f, 1.0f, EffectStep::Update},
  };
  for (const Case& c : cases) EXPECT_EQ(effect_step(c.sent, c.value), c.want) << c.sent << " -> " << c.value;
}

TEST(Effects, RumbleStrengthAndWhoRumbles) {
  struct Case {
    float torque;
    Rumble want;
  };
  // Low is min(1, 2·|torque|) · 65535, truncated, and high is half of low rounded down. For -0.1:
  // 0.2 · 65535 = 13107 and 13107 / 2 = 6553. Zero torque also zeroes the 250 ms duration.
  const std::vector<Case> cases = {
      {0, {0, 0, 0}}, {0.5f, {65535, 32767, 250}}, {-1, {65535, 32767, 250}}, {0.25f, {32767, 16383, 250}},
      {-0.1f, {13107, 6553, 250}},
  };
  for (const Case& c : cases) {
    Rumble r = rumble_for(c.torque);
    EXPECT_EQ(r.low, c.want.low) << c.torque;
    EXPECT_EQ(r.high, c.want.high) << c.torque;
    EXPECT_EQ(r.ms, c.want.ms) << c.torque;
  }
  struct Who {
    bool gamepad, haptic, any_effect, rumble_on, want;
  };
  // Rumble needs a gamepad with rumble on, and a haptic device that has a usable effect takes over
  // instead.
  const std::vector<Who> who = {
      {true, false, false, true, true},
      {true, true, false, true, true},  // haptics without usable effects rumble too
      {true, true, true, true, false},
      {true, false, false, false, false},
      {false, false, false, true, false},
      {false, true, true, true, false},
  };
  for (const Who& w : who)
    EXPECT_EQ(rumbles(w.gamepad, w.haptic, w.any_effect, w.rumble_on), w.want)
        << w.gamepad << w.haptic << w.any_effect << w.rumble_on;
}

}  // namespace
}  // namespace input
