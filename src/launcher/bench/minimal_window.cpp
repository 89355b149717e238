// kw-minimal-window: the window benchmarks' reference. The least an SDL 3 +
// Dear ImGui program on SDL_GPU does with the launcher's loop: the same SDL
// set-up, window and swapchain (Vulkan, SDR, vsync), a wait of at most 50 ms
// for events, then one frame of a single text window in one cleared render
// pass. It writes the same frame trace as the launcher.
#include <SDL3/SDL.h>

#include <cstdio>

#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlgpu3.h>

#include "launcher/frame_trace.h"

// Returns 1 when SDL, the window or the Vulkan device cannot be set up, and 0 once the window has
// been closed.
int main(int, char**) {
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  // The window stays hidden until both ImGui backends are initialised and SDL_ShowWindow is called
  // below; 1120x720 is the restored size behind the maximized one.
  SDL_Window* window = SDL_CreateWindow("Minimal loop", 1120, 720,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
  // No device is made without a window; false turns off SDL_GPU's debug mode and "vulkan" picks
  // that backend by name.
  SDL_GPUDevice* device = window ? SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan") : nullptr;
  if (!device || !SDL_ClaimWindowForGPUDevice(device, window)) {
    std::fprintf(stderr, "no window on Vulkan: %s\n", SDL_GetError());
    return 1;
  }
  // Set before the swapchain format is read for ImGui's pipeline, so the pipeline matches the SDR
  // swapchain; vsync paces presentation.
  SDL_SetGPUSwapchainParameters(device, window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, SDL_GPU_PRESENTMODE_VSYNC);

  ImGui::CreateContext();
  // No imgui.ini is read or written, so every run starts from the same layout.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL3_InitForSDLGPU(window);
  ImGui_ImplSDLGPU3_InitInfo info;
  info.Device = device;
  info.ColorTargetFormat = SDL_GetGPUSwapchainTextureFormat(device, window);
  info.MSAASamples = SDL_GPU_SAMPLECOUNT_1;
  ImGui_ImplSDLGPU3_Init(&info);
  SDL_ShowWindow(window);

  kickwell::FrameTrace trace;
  bool running = true;
  while (running) {
    SDL_Event event;
    // Blocks for at most 50 ms for the first event, then drains the queue with SDL_PollEvent; with
    // no events a pass still runs after the timeout.
    if (SDL_WaitEventTimeout(&event, 50)) {
      do {
        if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED || event.type == SDL_EVENT_QUIT) running = false;
        ImGui_ImplSDL3_ProcessEvent(&event);
      } while (SDL_PollEvent(&event));
    }
    // Counts the pass even when nothing is drawn below; since start is taken right at the call,
    // the tick length recorded here is close to zero.
    trace.ticked(kickwell::FrameTrace::Clock::now());
    // A hidden or minimized window draws nothing, and the loop just waits for events again.
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) continue;
    ImGui_ImplSDLGPU3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("Minimal loop");
    ImGui::Text("%.1f frames a second", double(ImGui::GetIO().Framerate));
    ImGui::End();
    ImGui::Render();
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    // A missing command buffer skips this frame instead of ending the loop.
    if (!commands) continue;
    SDL_GPUTexture* texture = nullptr;
    // On failure the buffer is cancelled, not submitted; success may still leave texture null, and
    // then the buffer is submitted with no render pass.
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(commands, window, &texture, nullptr, nullptr)) {
      SDL_CancelGPUCommandBuffer(commands);
      continue;
    }
    // Uploads the draw data through its own copy pass, so this must come before the render pass
    // begins.
    ImGui_ImplSDLGPU3_PrepareDrawData(ImGui::GetDrawData(), commands);
    if (texture) {
      SDL_GPUColorTargetInfo target{};
      target.texture = texture;
      // The clear colour is given as 8-bit channel values divided by 255.
      target.clear_color = SDL_FColor{29 / 255.0f, 35 / 255.0f, 49 / 255.0f, 1.0f};
      target.load_op = SDL_GPU_LOADOP_CLEAR;
      target.store_op = SDL_GPU_STOREOP_STORE;
      SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, nullptr);
      ImGui_ImplSDLGPU3_RenderDrawData(ImGui::GetDrawData(), commands, pass);
      SDL_EndGPURenderPass(pass);
    }
    SDL_SubmitGPUCommandBuffer(commands);
    // Only submissions that carried a swapchain texture count as frames; the first one writes the
    // first-frame line.
    if (texture) trace.presented();
  }
  // Writes the totals now; the destructor would otherwise do it only when main returns.
  trace.close();

  ImGui_ImplSDLGPU3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  // Waits for the GPU to finish its work before the window is released and the device destroyed.
  SDL_WaitForGPUIdle(device);
  SDL_ReleaseWindowFromGPUDevice(device, window);
  SDL_DestroyGPUDevice(device);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
