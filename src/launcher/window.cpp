/*
 * Opens SDL with video and gamepads, a window sized by the display's content scale and a Vulkan
 * GPU device, then runs the menu and the launcher in one loop until the window closes or the
 * launcher sets play_requested. Each pass handles the queued events, ticks the launcher, and draws
 * and presents a frame only while the window is visible. The teardown runs in reverse order of
 * creation, and only after SDL has quit is the game opened again from home and run when Play was
 * pressed.
 */
#include "launcher/window.h"

#include <SDL3/SDL.h>

#include <memory>
#include <optional>

#include <imgui_impl_sdl3.h>

#include "app/menu.h"
#include "app/widgets.h"
#include "launcher/frame_trace.h"
#include "launcher/game.h"
#include "launcher/launcher.h"
#include "launcher/message_box.h"
#include "launcher/run_game.h"

namespace kickwell {

namespace {

// The text ends with an open parenthesis: the caller appends SDL's error text and the closing one.
const char* const kNoVulkan =
    "Kickwell needs a graphics card whose driver has Vulkan (the game draws with it). Install the latest driver for "
    "your graphics card and start it again.\n\n(";

}  // namespace

int run_window(const std::filesystem::path& home, const std::vector<std::string>& game_args) {
  SDL_SetHint("SDL_WINDOWS_INTRESOURCE_ICON", "1");
  SDL_SetHint("SDL_WINDOWS_INTRESOURCE_ICON_SMALL", "1");
  SDL_SetAppMetadata("Kickwell", "1.1", nullptr);
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
    error_box(std::string("SDL: ") + SDL_GetError());
    return 1;
  }
  // A failed query can give 0 or NaN, and the negated test catches both; with a scale of 1.5 the
  // window asks for 1680 by 1080.
  float scale = SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay());
  if (!(scale > 0)) scale = 1.0f;
  // Created hidden and shown only once the menu and the launcher exist, so no empty window appears
  // first.
  SDL_Window* window = SDL_CreateWindow("Kickwell", int(1120 * scale), int(720 * scale),
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
  if (!window) {
    error_box(std::string("The window could not open: ") + SDL_GetError());
    return 1;
  }
  SDL_SetWindowMinimumSize(window, 800, 520);
  SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
  // A device that cannot be made and a window it cannot claim both get the Vulkan message.
  if (!device || !SDL_ClaimWindowForGPUDevice(device, window)) {
    error_box(kNoVulkan + std::string(SDL_GetError()) + ")");
    return 1;
  }
  SDL_SetGPUSwapchainParameters(device, window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, SDL_GPU_PRESENTMODE_VSYNC);

  auto menu = std::make_unique<app::Menu>();
  std::string menu_error;
  if (!menu->init(window, device, SDL_GetGPUSwapchainTextureFormat(device, window), &menu_error)) {
    error_box(menu_error);
    return 1;
  }
  menu->set_open(true);
  auto launcher = std::make_unique<Launcher>(window, menu.get(), home);
  SDL_ShowWindow(window);

  FrameTrace trace;
  bool running = true, play = false;
  while (running && !play) {
    SDL_Event event;
    // Waits at most 50 ms, so the launcher still ticks about 20 times a second with no input; the
    // do/while then drains every queued event.
    if (SDL_WaitEventTimeout(&event, 50)) {
      do {
        if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED || event.type == SDL_EVENT_QUIT) running = false;
        // ImGui sees an event only when the launcher does not take it.
        if (!launcher->handle_event(event)) ImGui_ImplSDL3_ProcessEvent(&event);
      } while (SDL_PollEvent(&event));
    }
    const FrameTrace::Clock::time_point tick_start = FrameTrace::Clock::now();
    launcher->tick();
    trace.ticked(tick_start);
    // Read right after the tick, so the loop ends before drawing another frame once Play is
    // pressed.
    play = launcher->play_requested;
    // A hidden or minimized window still ticks but skips all drawing.
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) continue;
    menu->begin_frame();
    launcher->frame();
    menu->end_frame(launcher->model);
    trace.drawn(app::widgets::hovered_id_count());
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    if (!commands) continue;
    SDL_GPUTexture* texture = nullptr;
    // On failure the buffer is cancelled, not submitted; on success the texture can still be null,
    // in which case the buffer is submitted with no render pass and no present is traced.
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(commands, window, &texture, nullptr, nullptr)) {
      SDL_CancelGPUCommandBuffer(commands);
      continue;
    }
    // Called with the command buffer before the render pass begins; draw runs only inside the
    // pass.
    menu->prepare(commands);
    if (texture) {
      SDL_GPUColorTargetInfo target{};
      target.texture = texture;
      target.clear_color = SDL_FColor{29 / 255.0f, 35 / 255.0f, 49 / 255.0f, 1.0f};
      target.load_op = SDL_GPU_LOADOP_CLEAR;
      target.store_op = SDL_GPU_STOREOP_STORE;
      SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, nullptr);
      menu->draw(commands, pass);
      SDL_EndGPURenderPass(pass);
    }
    SDL_SubmitGPUCommandBuffer(commands);
    if (texture) trace.presented();
  }
  trace.close();

  // The launcher's game object cancels a running build and waits for it.
  const bool played = launcher->play_requested;
  // The launcher goes first (its game object waits for a running build), then the menu, and only
  // then is the GPU waited on and released, because both use the device.
  launcher.reset();
  menu.reset();
  SDL_WaitForGPUIdle(device);
  SDL_ReleaseWindowFromGPUDevice(device, window);
  SDL_DestroyGPUDevice(device);
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (!played) return 0;
  // A new Game is opened from home, so the launcher's state is not used; a failed open ends with
  // 1.
  Game fresh;
  if (!fresh.open(home)) return 1;
  return run_game(fresh, game_args, false);
}

}  // namespace kickwell
