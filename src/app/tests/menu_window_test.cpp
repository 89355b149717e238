// The menu on a real window and SDL_GPU device: init, prepare and draw in a
// render pass, and pictures of every settings page at three heights; no two
// items of a frame share an ID.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/menu.h"
#include "app/settings.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "input/host_input.h"
#include "os/text.h"
#include "testing/png.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"
#include "testing/xvfb.h"

namespace app {
namespace {

using testing_support::TempDir;

// The fields are ints, so the differences taken in expect_near and in the pixel counts can go
// negative.
struct Rgb {
  int r, g, b;
};

// Dear ImGui's packed colour holds red in the low byte, then green and blue; the alpha in the top
// byte is dropped.
Rgb rgb_of(ImU32 c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }

// The launcher's clear colour.
constexpr Rgb kClear = {29, 35, 49};

// SetUp creates things in this order: the X server if the platform needs one, SDL, a resizable
// window of 1120x720, a Vulkan device, and the window claimed by that device. The swapchain format
// read last serves both Menu::init and the readback texture.
class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    std::string why;
    ASSERT_TRUE(xvfb_.start(&why)) << why;
#endif
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
    window_ = SDL_CreateWindow("Kickwell", 1120, 720, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    device_ = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
    ASSERT_NE(device_, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_ClaimWindowForGPUDevice(device_, window_)) << SDL_GetError();
    format_ = SDL_GetGPUSwapchainTextureFormat(device_, window_);

    host_.set_control_set(input::HostInput::Players);
    host_.load(os::utf8(dir_ / "controls_gr4.toml"));
    model_.title = "Kickwell";
    model_.settings = &settings_;
    model_.input = &host_;
    model_.renderer = "Vulkan (test)";
    // Every optional row is switched on, so the pictures show each row the pages can draw.
    model_.row_edited_data = model_.row_camera_distance = model_.row_ball = model_.row_time_limits = true;
    model_.row_match_length = model_.row_time_of_day = model_.row_marker_size = model_.row_goal_replay = true;
    model_.row_ball_trail = model_.row_button_hints = model_.row_shirt_names = model_.row_music_2005 = true;
    model_.row_com_level = model_.row_preset = true;
    model_.cpu_percent = -1;
  }
  // The ID check is detached and the menu is destroyed while the device still exists. Then come
  // the texture, the buffer and the window's claim. The device is destroyed last of the GPU
  // objects, and the window after it.
  void TearDown() override {
    ids_.detach();
    menu_.reset();
    if (device_) {
      if (target_) SDL_ReleaseGPUTexture(device_, target_);
      if (download_) SDL_ReleaseGPUTransferBuffer(device_, download_);
      if (window_) SDL_ReleaseWindowFromGPUDevice(device_, window_);
      SDL_DestroyGPUDevice(device_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // SyncWindow waits until the new size takes effect. pump then hands the resize events to the
  // menu.
  void resize(int w, int h) {
    SDL_SetWindowSize(window_, w, h);
    SDL_SyncWindow(window_);
    pump();
  }
  // Every pending SDL event goes to the menu, so its display size follows the window.
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) menu_->handle_event(e);
  }

  // One frame of the launcher's shape: the page at the left, a primary button
  // at the right, the confirmation and the notices above.
  void layout(Menu::Page page) {
    // The page window takes the width minus 300 pixels. The side window holds the Play button, and
    // its rectangle is kept in play_ for the pixel checks. Neither window has a background.
    menu_->begin_frame();
    ImGuiIO& io = ImGui::GetIO();
    const float side = 300;  // screen pixels: the page keeps most of the width
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({io.DisplaySize.x - side, io.DisplaySize.y});
    ImGui::Begin("page", nullptr, flags);
    menu_->draw_settings_page(page, model_);
    ImGui::End();
    ImGui::SetNextWindowPos({io.DisplaySize.x - side, 0});
    ImGui::SetNextWindowSize({side, io.DisplaySize.y});
    ImGui::Begin("side", nullptr, flags);
    widgets::gap(24);
    widgets::big_button("Play", widgets::Kind::Primary, true, 260 / theme::scale());
    play_ = widgets::last_item();
    ImGui::End();
    menu_->end_frame(model_);
  }

  // Renders the last laid-out frame into a texture of the window's size and
  // reads it back as RGBA.
  bool render(std::vector<uint8_t>* rgba, int* width, int* height) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if (w != target_w_ || h != target_h_) {
      if (target_) SDL_ReleaseGPUTexture(device_, target_);
      if (download_) SDL_ReleaseGPUTransferBuffer(device_, download_);
      SDL_GPUTextureCreateInfo ti = {};
      ti.type = SDL_GPU_TEXTURETYPE_2D;
      ti.format = format_;
      ti.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
      ti.width = Uint32(w);
      ti.height = Uint32(h);
      ti.layer_count_or_depth = 1;
      ti.num_levels = 1;
      target_ = SDL_CreateGPUTexture(device_, &ti);
      SDL_GPUTransferBufferCreateInfo bi = {};
      bi.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
      bi.size = Uint32(w * h * 4);
      download_ = SDL_CreateGPUTransferBuffer(device_, &bi);
      // If either creation fails, target_w_ and target_h_ keep their old values, so the next call
      // tries again.
      if (!target_ || !download_) return false;
      target_w_ = w;
      target_h_ = h;
    }
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return false;
    // prepare is recorded on the command buffer before the render pass begins, and draw records
    // inside it. The clear colour is kClear's 29, 35, 49.
    menu_->prepare(cmd);
    SDL_GPUColorTargetInfo ct = {};
    ct.texture = target_;
    ct.clear_color = {29 / 255.0f, 35 / 255.0f, 49 / 255.0f, 1.0f};
    ct.load_op = SDL_GPU_LOADOP_CLEAR;
    ct.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(cmd, &ct, 1, nullptr);
    menu_->draw(cmd, pass);
    SDL_EndGPURenderPass(pass);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureRegion src = {};
    src.texture = target_;
    src.w = Uint32(w);
    src.h = Uint32(h);
    src.d = 1;
    SDL_GPUTextureTransferInfo dst = {};
    dst.transfer_buffer = download_;
    SDL_DownloadFromGPUTexture(copy, &src, &dst);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    if (!fence) return false;
    // The fence wait makes sure the download is complete before the buffer is mapped.
    SDL_WaitForGPUFences(device_, true, &fence, 1);
    SDL_ReleaseGPUFence(device_, fence);
    const uint8_t* p = static_cast<const uint8_t*>(SDL_MapGPUTransferBuffer(device_, download_, false));
    if (!p) return false;
    rgba->assign(p, p + size_t(w) * size_t(h) * 4);
    SDL_UnmapGPUTransferBuffer(device_, download_);
    // A BGRA swapchain has red and blue swapped back into RGBA order. Alpha is forced to 255, so
    // the PNG is opaque.
    const bool bgra = format_ == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM ||
                      format_ == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB;
    for (size_t i = 0; i < rgba->size(); i += 4) {
      if (bgra) std::swap((*rgba)[i], (*rgba)[i + 2]);
      (*rgba)[i + 3] = 255;
    }
    *width = w;
    *height = h;
    return true;
  }

  // The same frame the way the launcher shows it: into the swapchain.
  bool present() {
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return false;
    SDL_GPUTexture* swap = nullptr;
    // If the swapchain cannot be acquired, the command buffer is cancelled rather than submitted.
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(cmd, window_, &swap, nullptr, nullptr)) {
      SDL_CancelGPUCommandBuffer(cmd);
      return false;
    }
    menu_->prepare(cmd);
    // A null swapchain texture still lets prepare run and the buffer be submitted. Only the render
    // pass is skipped.
    if (swap) {
      SDL_GPUColorTargetInfo ct = {};
      ct.texture = swap;
      ct.clear_color = {29 / 255.0f, 35 / 255.0f, 49 / 255.0f, 1.0f};
      ct.load_op = SDL_GPU_LOADOP_CLEAR;
      ct.store_op = SDL_GPU_STOREOP_STORE;
      SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(cmd, &ct, 1, nullptr);
      menu_->draw(cmd, pass);
      SDL_EndGPURenderPass(pass);
    }
    return SDL_SubmitGPUCommandBuffer(cmd);
  }

  // A failed write adds a test failure and does not stop the test. The result is also returned for
  // EXPECT.
  static bool save(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
    testing_support::Image image;
    image.width = w;
    image.height = h;
    image.rgba = rgba;
    std::string error;
    bool ok = testing_support::write_png(out_dir() / (name + ".png"), image, &error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }
  // Pixels are row-major, four bytes each. For example, x=2, y=1 in a width of 10 starts at (10 +
  // 2) * 4 = 48.
  static Rgb at(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  // Each channel may differ by up to 2, allowing for blending and rounding on the GPU.
  static void expect_near(Rgb got, Rgb want, const std::string& what) {
    EXPECT_LE(std::abs(got.r - want.r), 2) << what;
    EXPECT_LE(std::abs(got.g - want.g), 2) << what;
    EXPECT_LE(std::abs(got.b - want.b), 2) << what;
  }

  static std::filesystem::path out_dir() { return testing_support::host_path(KICKWELL_TEST_OUTPUT) / "menu"; }

  testing_support::Xvfb xvfb_;
  SDL_Window* window_ = nullptr;
  SDL_GPUDevice* device_ = nullptr;
  SDL_GPUTextureFormat format_ = SDL_GPU_TEXTUREFORMAT_INVALID;
  SDL_GPUTexture* target_ = nullptr;
  SDL_GPUTransferBuffer* download_ = nullptr;
  int target_w_ = 0, target_h_ = 0;
  // Held by pointer so that TearDown can destroy the menu before the device it was initialized
  // with.
  std::unique_ptr<Menu> menu_ = std::make_unique<Menu>();
  TempDir dir_{"kw-menu-window"};
  Settings settings_;
  input::HostInput host_;
  MenuModel model_;
  widgets::LastItem play_ = {};
  // Every frame's items, each under an ID of its own.
  testing_support::IdConflictCheck ids_;
};

// Each height is set first, and each page is laid out and presented three times. A fourth layout
// is rendered into the texture and saved. The scales follow 720: 540 gives 0.75 and 1440 gives 2.
TEST_F(MenuWindow, PagesRenderThroughTheRendererAtThreeHeights) {
  std::string error;
  ASSERT_TRUE(menu_->init(window_, device_, format_, &error)) << error;
  ids_.attach(ImGui::GetCurrentContext());
  EXPECT_TRUE(menu_->initialized);
  menu_->set_open(true);

  const struct {
    Menu::Page page;
    const char* name;
  } pages[] = {{Menu::Page::Game, "game"},
               {Menu::Page::Video, "video"},
               {Menu::Page::Sound, "sound"},
               {Menu::Page::Controls, "controls"}};
  const struct {
    int height;
    float scale;
  } heights[] = {{720, 1.0f}, {540, 0.75f}, {1440, 2.0f}};

  for (const auto& hc : heights) {
    resize(1120, hc.height);
    for (const auto& pc : pages) {
      std::string name = std::string(pc.name) + "-1120x" + std::to_string(hc.height);
      SCOPED_TRACE(name);
      // A few frames, as the window would: focus and layout settle after the first.
      for (int i = 0; i < 3; ++i) {
        layout(pc.page);
        ASSERT_TRUE(present());
      }
      layout(pc.page);
      EXPECT_FLOAT_EQ(menu_->scale, hc.scale);
      std::vector<uint8_t> rgba;
      int w = 0, h = 0;
      ASSERT_TRUE(render(&rgba, &w, &h));
      // Rendering draws the prepared frame and uses it up, so frame_ready is false afterwards.
      EXPECT_FALSE(menu_->frame_ready);  // drawn once
      ASSERT_EQ(h, hc.height);
      EXPECT_TRUE(save(name, w, h, rgba));

      // Nothing is drawn at the bottom right: the clear colour shows.
      expect_near(at(rgba, w, w - 4, h - 4), kClear, "clear colour");
      // Inside the primary button, left of its label.
      int px = int(play_.rect.left + theme::px(10));
      int py = int((play_.rect.top + play_.rect.bottom) / 2);
      expect_near(at(rgba, w, px, py), rgb_of(theme::kPrimary), "primary button");
      // The page drew something besides the clear colour.
      size_t other = 0;
      for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w / 2; x += 4) {
          Rgb c = at(rgba, w, x, y);
          other += std::abs(c.r - kClear.r) + std::abs(c.g - kClear.g) + std::abs(c.b - kClear.b) > 12;
        }
      EXPECT_GT(other, 100u);
    }
  }
}

TEST_F(MenuWindow, ConfirmationAndNoticesRender) {
  std::string error;
  ASSERT_TRUE(menu_->init(window_, device_, format_, &error)) << error;
  ids_.attach(ImGui::GetCurrentContext());
  menu_->set_open(true);
  resize(1120, 720);
  // Question 3 and two notices are set before the frames, so the popup and the notices appear in
  // the same picture.
  menu_->confirm = 3;
  menu_->notify("Settings not saved: the disc is full", NoticeKind::Error);
  menu_->notify("Controls saved", NoticeKind::Info);
  for (int i = 0; i < 4; ++i) {
    layout(Menu::Page::Controls);
    ASSERT_TRUE(present());
  }
  layout(Menu::Page::Controls);
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  ASSERT_TRUE(render(&rgba, &w, &h));
  EXPECT_TRUE(save("confirm-notices-1120x720", w, h, rgba));
  // The popup's own fill at the display's centre, left of its texts.
  Rgb centre = at(rgba, w, w / 2 - int(theme::px(218)), h / 2);
  expect_near(centre, rgb_of(theme::kSurface), "confirmation fill");
  EXPECT_EQ(menu_->confirm, 3);
}

// frame_ready is set by a laid-out frame and cleared by the draw. Presenting without it records
// nothing but still succeeds.
TEST_F(MenuWindow, NothingIsDrawnWithoutARenderedFrame) {
  std::string error;
  ASSERT_TRUE(menu_->init(window_, device_, format_, &error)) << error;
  ids_.attach(ImGui::GetCurrentContext());
  // prepare and draw before any frame: nothing to upload or record.
  EXPECT_FALSE(menu_->frame_ready);
  ASSERT_TRUE(present());
  layout(Menu::Page::Sound);
  EXPECT_TRUE(menu_->frame_ready);
  ASSERT_TRUE(present());
  EXPECT_FALSE(menu_->frame_ready);
  ASSERT_TRUE(present());  // a second draw of the same frame does nothing
}


// The screens the game library draws, each through update as the game runs it.
TEST_F(MenuWindow, InGameScreensRender) {
  std::string error;
  ASSERT_TRUE(menu_->init(window_, device_, format_, &error)) << error;
  ids_.attach(ImGui::GetCurrentContext());
  resize(1120, 720);
  model_.link_page = true;
  model_.toggle_profiler_overlay = [] {};
  model_.link_active = true;
  model_.cabinet_number = 2;
  model_.cabinet_linked[1] = true;
  model_.cabinet_found[3] = true;
  // A model with every part of the link and profiler screens filled in.
  model_.mismatched_peers = {"192.168.1.20"};
  model_.on_test_menu = [] {};
  model_.note = "Kickwell 1.0 \xC2\xB7 Vulkan (test)";
  model_.fps = 59.9f;
  model_.frame_ms = 16.7f;
  model_.busy_ms = 5.1f;
  model_.p99_ms = 18.2f;
  model_.drops = 2;
  model_.hitches = 1;
  model_.scene = "Match";
  model_.scene_detail = "first half";
  // 120 frame times swing 6 ms around 16.7 ms, so the graph has a visible shape.
  for (int i = 0; i < 120; ++i) model_.frame_times.push_back(16.7f + 6.0f * std::sin(float(i) / 7.0f));

  const Rgb deep = rgb_of(theme::kDeep);
  const struct {
    const char* name;
    std::function<void()> set;
    int x, y;  // a pixel of the screen's own fill, -1: none checked
    Rgb want;
  } screens[] = {
      {"card", [&] { menu_->set_open(true); }, -1, 0, {}},
      {"settings-link", [&] { menu_->set_open(true); menu_->view = 1; menu_->page = Menu::Page::Link; }, -1, 0, {}},
      {"settings-performance",
       [&] { menu_->set_open(true); menu_->view = 1; menu_->page = Menu::Page::Profiler; }, -1, 0, {}},
      // Beside the word "Paused", inside the panel: kDeep at 0.92 over the clear colour.
      {"paused", [&] { menu_->paused = true; menu_->save_hint = true; }, 1120 / 2, 720 / 2 - 44,
       {(deep.r * 92 + kClear.r * 8) / 100, (deep.g * 92 + kClear.g * 8) / 100, (deep.b * 92 + kClear.b * 8) / 100}},
      {"prompt", [&] { menu_->prompt_title = "Insert coin"; menu_->prompt_detail = "Press Start to join"; }, -1, 0,
       {}},
      // Just inside the overlay's top-left corner: kDeep at 0.82.
      {"overlay", [&] { menu_->overlay = true; }, 14 + 6, 14 + 6,
       {(deep.r * 82 + kClear.r * 18) / 100, (deep.g * 82 + kClear.g * 18) / 100, (deep.b * 82 + kClear.b * 18) / 100}},
  };
  for (const auto& sc : screens) {
    SCOPED_TRACE(sc.name);
    // Each screen starts from a menu that is closed, not paused and without a prompt or overlay,
    // so it shows only what its own set turns on.
    menu_->set_open(false);
    menu_->paused = menu_->save_hint = menu_->overlay = false;
    menu_->prompt_title.clear();
    sc.set();
    // Past the fade-in and the first layouts.
    for (int i = 0; i < 20; ++i) {
      menu_->update(model_);
      ASSERT_TRUE(present());
    }
    menu_->update(model_);
    EXPECT_TRUE(menu_->frame_ready);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(render(&rgba, &w, &h));
    EXPECT_TRUE(save(std::string("ingame-") + sc.name + "-1120x720", w, h, rgba));
    // An x below zero marks a screen with no single fill pixel to check.
    if (sc.x >= 0) expect_near(at(rgba, w, sc.x, sc.y), sc.want, "screen fill");
    size_t other = 0;
    // The whole width is sampled here, since the in-game screens are not held to the left half.
    for (int y = 0; y < h; y += 4)
      for (int x = 0; x < w; x += 4) {
        Rgb c = at(rgba, w, x, y);
        other += std::abs(c.r - kClear.r) + std::abs(c.g - kClear.g) + std::abs(c.b - kClear.b) > 12;
      }
    EXPECT_GT(other, 100u);
  }
}

}  // namespace
}  // namespace app
