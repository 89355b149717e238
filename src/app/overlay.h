// Something drawn over a frame with SDL_GPU: uploads before the render pass,
// records inside it.
#pragma once

struct SDL_GPUCommandBuffer;
struct SDL_GPURenderPass;

namespace video {

class Overlay {
 public:
  virtual ~Overlay() = default;
  // Before the render pass: copy what the frame needs to the GPU.
  virtual void prepare(SDL_GPUCommandBuffer* command_buffer) = 0;
  // Inside the caller's render pass.
  virtual void draw(SDL_GPUCommandBuffer* command_buffer, SDL_GPURenderPass* render_pass) = 0;
};

}  // namespace video
