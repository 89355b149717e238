// Keys read from the system while the window is in the background.
#include "input/background_keys.h"

#include <gtest/gtest.h>

#include "input/host_input.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace input {
namespace {

#ifdef _WIN32

void send_key(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
}

TEST(BackgroundKeys, SentKeysAreSeenThroughTheTables) {
  ASSERT_TRUE(background_keyboard_supported());
  struct Case {
    WORD vk;
    SDL_Scancode scancode;
  };
  // A letter and a digit go through the layout; the others are fixed codes.
  for (const Case& c : {Case{'A', SDL_SCANCODE_A}, Case{'7', SDL_SCANCODE_7}, Case{VK_F7, SDL_SCANCODE_F7},
                        Case{VK_RETURN, SDL_SCANCODE_RETURN}, Case{VK_RETURN, SDL_SCANCODE_KP_ENTER},
                        Case{VK_LSHIFT, SDL_SCANCODE_LSHIFT}, Case{VK_LEFT, SDL_SCANCODE_LEFT}}) {
    SCOPED_TRACE(int(c.scancode));
    EXPECT_FALSE(background_key_down(c.scancode));
    send_key(c.vk, true);
    EXPECT_TRUE(background_key_down(c.scancode));
    send_key(c.vk, false);
    EXPECT_FALSE(background_key_down(c.scancode));
  }
  // A key in neither table never reads pressed.
  send_key(VK_F13, true);
  EXPECT_FALSE(background_key_down(SDL_SCANCODE_F13));
  send_key(VK_F13, false);
}

TEST(BackgroundKeys, PollReadsTheSystemWhileBackgroundInputIsOn) {
  HostInput in;
  in.set_control_set(HostInput::Players);
  HostInput::Sources never;  // the window's own state: nothing held
  never.key_down = [](void*, SDL_Scancode) { return false; };
  in.set_sources(never);
  send_key(VK_SPACE, true);
  EXPECT_FALSE(in.poll().shoot);
  in.set_background_input(true);
  EXPECT_TRUE(in.poll().shoot);
  send_key(VK_SPACE, false);
  EXPECT_FALSE(in.poll().shoot);
  in.set_background_input(false);
}

#else

TEST(BackgroundKeys, NoneHere) {
  EXPECT_FALSE(background_keyboard_supported());
  for (SDL_Scancode sc : {SDL_SCANCODE_A, SDL_SCANCODE_SPACE, SDL_SCANCODE_F7})
    EXPECT_FALSE(background_key_down(sc));
}

#endif

}  // namespace
}  // namespace input
