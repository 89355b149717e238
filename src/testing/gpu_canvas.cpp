/*
 * Renders Dear ImGui draw data offscreen through a Vulkan SDL_GPU device and copies the picture
 * back into an Image. open brings up SDL video, the device, an RGBA8 colour-target texture and a
 * download transfer buffer of width*height*4 bytes, then starts the Dear ImGui SDL_GPU backend.
 * draw records one command buffer: vertex upload, a clearing render pass, and a copy pass into the
 * transfer buffer. It then submits that buffer, waits on a fence, and maps the buffer into the
 * Image. close undoes this in reverse order, and the sdl_ and imgui_ flags record which global
 * starts succeeded.
 */
#include "testing/gpu_canvas.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "imgui.h"
#include "imgui_impl_sdlgpu3.h"

namespace testing_support {
namespace {

// Appends SDL's last error to the step name when a string was given, and returns false so that
// callers can return it directly.
bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + SDL_GetError();
  return false;
}

}  // namespace

GpuCanvas::~GpuCanvas() { close(); }

bool GpuCanvas::open(int width, int height, std::string* error) {
  // Releasing earlier state first lets open be called again; on a failure partway, what was
  // already made stays until close or the destructor.
  close();
  if (!SDL_Init(SDL_INIT_VIDEO)) return fail(error, "SDL_Init");
  sdl_ = true;
  device_ = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
  if (!device_) return fail(error, "SDL_CreateGPUDevice");
  SDL_GPUTextureCreateInfo tex{};
  tex.type = SDL_GPU_TEXTURETYPE_2D;
  tex.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
  tex.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
  tex.width = Uint32(width);
  tex.height = Uint32(height);
  tex.layer_count_or_depth = 1;
  tex.num_levels = 1;
  tex.sample_count = SDL_GPU_SAMPLECOUNT_1;
  target_ = SDL_CreateGPUTexture(device_, &tex);
  if (!target_) return fail(error, "SDL_CreateGPUTexture");
  SDL_GPUTransferBufferCreateInfo buf{};
  buf.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
  // Four bytes per pixel to match R8G8B8A8; e.g. 640x480 gives 1,228,800 bytes.
  buf.size = Uint32(width) * Uint32(height) * 4;
  download_ = SDL_CreateGPUTransferBuffer(device_, &buf);
  if (!download_) return fail(error, "SDL_CreateGPUTransferBuffer");
  width_ = width;
  height_ = height;

  ImGui_ImplSDLGPU3_InitInfo info;
  info.Device = device_;
  // The backend's pipeline must be built for the same format as the target texture.
  info.ColorTargetFormat = tex.format;
  info.MSAASamples = SDL_GPU_SAMPLECOUNT_1;
  if (!ImGui_ImplSDLGPU3_Init(&info)) {
    if (error) *error = "the SDL_GPU renderer of Dear ImGui did not start";
    return false;
  }
  imgui_ = true;
  // The backend's per-frame hook runs once here; draw never calls it.
  ImGui_ImplSDLGPU3_NewFrame();
  return true;
}

bool GpuCanvas::draw(ImDrawData* data, uint32_t clear, Image* out, std::string* error) {
  if (!device_ || !imgui_ || !data) {
    if (error) *error = "the canvas is not open";
    return false;
  }
  SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
  if (!cmd) return fail(error, "SDL_AcquireGPUCommandBuffer");
  // Uploads vertices and indices with their own copy work, so it must come before the render pass
  // begins.
  ImGui_ImplSDLGPU3_PrepareDrawData(data, cmd);

  SDL_GPUColorTargetInfo target{};
  target.texture = target_;
  // Red is the lowest byte, alpha the highest; e.g. 0xFF0000FF becomes (1, 0, 0, 1), opaque red.
  target.clear_color = SDL_FColor{float(clear & 0xFF) / 255.0f, float(clear >> 8 & 0xFF) / 255.0f,
                                  float(clear >> 16 & 0xFF) / 255.0f, float(clear >> 24 & 0xFF) / 255.0f};
  // CLEAR drops the previous frame, and STORE keeps the result for the copy pass that follows.
  target.load_op = SDL_GPU_LOADOP_CLEAR;
  target.store_op = SDL_GPU_STOREOP_STORE;
  SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(cmd, &target, 1, nullptr);
  ImGui_ImplSDLGPU3_RenderDrawData(data, cmd, pass);
  SDL_EndGPURenderPass(pass);

  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
  SDL_GPUTextureRegion region{};
  region.texture = target_;
  region.w = Uint32(width_);
  region.h = Uint32(height_);
  region.d = 1;
  // With a zero offset and no row pitch set, rows land tightly packed at the buffer's start,
  // matching Image's layout.
  SDL_GPUTextureTransferInfo dst{};
  dst.transfer_buffer = download_;
  SDL_DownloadFromGPUTexture(copy, &region, &dst);
  SDL_EndGPUCopyPass(copy);

  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
  if (!fence) return fail(error, "SDL_SubmitGPUCommandBufferAndAcquireFence");
  // The download is complete only once the fence signals; the fence is released whether or not the
  // wait succeeded.
  bool waited = SDL_WaitForGPUFences(device_, true, &fence, 1);
  SDL_ReleaseGPUFence(device_, fence);
  if (!waited) return fail(error, "SDL_WaitForGPUFences");

  void* mapped = SDL_MapGPUTransferBuffer(device_, download_, false);
  if (!mapped) return fail(error, "SDL_MapGPUTransferBuffer");
  out->width = width_;
  out->height = height_;
  // Sized from width_ and height_, which equal the transfer buffer's size as computed in open.
  out->rgba.resize(size_t(width_) * size_t(height_) * 4);
  std::memcpy(out->rgba.data(), mapped, out->rgba.size());
  SDL_UnmapGPUTransferBuffer(device_, download_);
  return true;
}

std::string GpuCanvas::driver() const {
  const char* name = device_ ? SDL_GetGPUDeviceDriver(device_) : nullptr;
  // Empty when no device is open or SDL gives no name.
  return name ? name : "";
}

void GpuCanvas::close() {
  // Waits for the GPU so no work still uses the texture or buffer; the backend shuts down before
  // the device goes, and nulled handles make repeated calls harmless.
  if (device_) SDL_WaitForGPUIdle(device_);
  if (imgui_) ImGui_ImplSDLGPU3_Shutdown();
  imgui_ = false;
  if (download_) SDL_ReleaseGPUTransferBuffer(device_, download_);
  download_ = nullptr;
  if (target_) SDL_ReleaseGPUTexture(device_, target_);
  target_ = nullptr;
  if (device_) SDL_DestroyGPUDevice(device_);
  device_ = nullptr;
  if (sdl_) SDL_Quit();
  sdl_ = false;
}

}  // namespace testing_support
