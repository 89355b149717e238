// Prints what one poll costs with four controllers and full binding lists,
// beside the cost of one SDL_PumpEvents, which the frame loop pays anyway.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "input/host_input.h"

namespace {

// SDL_INIT_INTERFACE zeroes the description and stamps its version, so every field not set here
// stays empty. That includes touchpads, sensors and callbacks. The device's instance id is
// returned so it can be detached later.
SDL_JoystickID attach(SDL_JoystickType type, int axes, int buttons, int hats, const char* name) {
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = uint16_t(type);
  desc.naxes = uint16_t(axes);
  desc.nbuttons = uint16_t(buttons);
  desc.nhats = uint16_t(hats);
  desc.name = name;
  return SDL_AttachVirtualJoystick(&desc);
}

// Gives the average cost of one round. For example, 40 ms over 200000 rounds gives 200 ns.
double ns_per(std::chrono::steady_clock::duration d, int n) {
  return std::chrono::duration<double, std::nano>(d).count() / n;
}

}  // namespace

// Times one poll of HostInput against one SDL_PumpEvents for each control set, and prints the
// average cost of each in nanoseconds. Without an argument it runs 200000 rounds.
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200000;
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  if (!SDL_Init(SDL_INIT_EVENTS)) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  // Each control set gets a fresh HostInput, so the two printed lines differ in their control
  // count and in the bindings evaluated.
  for (auto set : {input::HostInput::Players, input::HostInput::Wheel}) {
    input::HostInput in;
    in.set_control_set(set);
    if (!in.init()) return 1;
    // The devices attach after init, and the events their attachment raises are fed to
    // handle_event before any timing starts.
    std::vector<SDL_JoystickID> ids = {
        attach(SDL_JOYSTICK_TYPE_GAMEPAD, SDL_GAMEPAD_AXIS_COUNT, SDL_GAMEPAD_BUTTON_COUNT, 0, "pad 1"),
        attach(SDL_JOYSTICK_TYPE_GAMEPAD, SDL_GAMEPAD_AXIS_COUNT, SDL_GAMEPAD_BUTTON_COUNT, 0, "pad 2"),
        attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, 4, 16, 1, "stick"),
        attach(SDL_JOYSTICK_TYPE_WHEEL, 4, 16, 1, "wheel")};
    // Every control gets the same lists on all three device kinds, so each poll walks full binding
    // lists for every control.
    for (size_t c = 0; c < in.control_count(); ++c) {
      in.set_bindings(input::HostInput::Keyboard, c, {"A", "Left", "Space", "Return"});
      in.set_bindings(input::HostInput::Gamepad, c, {"a", "b", "leftx", "-lefty", "righttrigger", "dpup"});
      in.set_bindings(input::HostInput::Joystick, c, {"button0", "axis1+", "-axis2", "hat0up", "button11"});
    }
    // Draining the queue here delivers the attach events, so poll is timed with all four devices
    // already known rather than while they are still arriving.
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) in.handle_event(e);

    // Both loops run the same number of rounds, so the two averages compare directly.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) in.poll();
    auto polled = std::chrono::steady_clock::now() - start;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) SDL_PumpEvents();
    auto pumped = std::chrono::steady_clock::now() - start;
    std::printf("%-7s poll, 4 devices, %2zu controls: %8.1f ns   SDL_PumpEvents: %8.1f ns\n",
                set == input::HostInput::Players ? "players" : "wheel", in.control_count(), ns_per(polled, rounds),
                ns_per(pumped, rounds));
    // Detaching the devices and draining the removal events leaves no devices behind for the next
    // control set's HostInput.
    for (SDL_JoystickID id : ids) SDL_DetachVirtualJoystick(id);
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) in.handle_event(e);
  }
  SDL_Quit();
  return 0;
}
