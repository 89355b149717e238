// Renders Dear ImGui draw data through a real SDL_GPU device (Vulkan, SPIR-V)
// into an offscreen texture and reads the picture back. Use with a UiHarness
// made with external_renderer set, opened before the harness's first frame
// and closed before the harness goes; on Linux it needs an X server (Xvfb).
#pragma once

#include <cstdint>
#include <string>

#include "testing/png.h"

struct ImDrawData;
struct SDL_GPUDevice;
struct SDL_GPUTexture;
struct SDL_GPUTransferBuffer;

namespace testing_support {

class GpuCanvas {
 public:
  GpuCanvas() = default;
  ~GpuCanvas();
  GpuCanvas(const GpuCanvas&) = delete;
  GpuCanvas& operator=(const GpuCanvas&) = delete;

  // Starts SDL's video, makes the device and a width x height target, and
  // starts Dear ImGui's SDL_GPU renderer on the current context.
  bool open(int width, int height, std::string* error = nullptr);
  // Clears to clear (packed as Dear ImGui packs colours), draws, reads back.
  bool draw(ImDrawData* data, uint32_t clear, Image* out, std::string* error = nullptr);
  void close();
  // The device's driver name ("vulkan").
  std::string driver() const;

 private:
  SDL_GPUDevice* device_ = nullptr;
  SDL_GPUTexture* target_ = nullptr;
  SDL_GPUTransferBuffer* download_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool sdl_ = false;
  bool imgui_ = false;
};

}  // namespace testing_support
