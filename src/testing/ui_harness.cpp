/*
 * Runs Dear ImGui headless for tests. The constructor makes a private context, configures its IO
 * and registers the harness as the context's item sink. step drives frames: the hooks item_added
 * and item_info fill building_ during a frame, and after Render it is swapped into items_, which
 * every lookup reads. The input helpers queue IO events and run the frames around them.
 * IdConflictCheck keeps per-frame identifier lists and fails the test once for each identifier
 * seen twice.
 */
#include "testing/ui_harness.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/theme.h"
#include "app/widgets.h"
#include "imgui_internal.h"

namespace testing_support {

UiHarness::UiHarness() : UiHarness(Options{}) {}

UiHarness::UiHarness(const Options& options) : options_(options) {
  // Kept so the destructor can restore whatever context was current before.
  previous_ = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(options_.width, options_.height);
  io.DeltaTime = frame_time_;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  if (!options_.external_renderer) {
    // The fake renderer claims texture support, so texture requests reach answer_textures instead
    // of going unanswered.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_RendererHasVtxOffset;
    io.BackendRendererName = "kickwell-test-fake";
  }
  io.BackendPlatformName = "kickwell-test-headless";
  if (options_.theme) {
    app::theme::set_scale(options_.scale);
    app::theme::load_fonts(io);
    app::theme::apply_style(ImGui::GetStyle(), options_.scale);
  }
  // The stored pointer is the ItemSink base; IdConflictCheck::detach compares against the same
  // cast to tell whose hook is installed.
  ctx_->TestEngine = static_cast<ItemSink*>(this);
  ctx_->TestEngineHookItems = true;
}

UiHarness::~UiHarness() {
  ctx_->TestEngine = nullptr;
  ctx_->TestEngineHookItems = false;
  ImGui::DestroyContext(ctx_);
  // When the two coincide, no context is left current rather than the destroyed one.
  ImGui::SetCurrentContext(previous_ == ctx_ ? nullptr : previous_);
  if (options_.theme) app::theme::set_scale(1.0f);
}

ImGuiIO& UiHarness::io() const { return ctx_->IO; }

void UiHarness::step(int frames) {
  ImGui::SetCurrentContext(ctx_);
  for (int i = 0; i < frames; ++i) {
    ImGuiIO& io = ImGui::GetIO();
    // Reapplied each frame so set_frame_time takes effect from the next frame.
    io.DeltaTime = frame_time_;
    io.DisplaySize = ImVec2(options_.width, options_.height);
    building_.clear();
    // The widgets' hover count comes from the frame just finished; more than one means several
    // items ran hover behaviour under one identifier. item() still searches that frame's items_
    // here, because the swap comes later.
    if (app::widgets::hovered_id_count() > 1) {
      const UiItem* hovered = item(ctx_->HoveredIdPreviousFrame);
      ids_.report(*ctx_, ctx_->HoveredIdPreviousFrame, hovered ? hovered->window : "",
                  std::to_string(app::widgets::hovered_id_count()) + " items under the mouse");
    }
    ImGui::NewFrame();
    if (options_.window) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("ui", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoBringToFrontOnFocus);
      if (ui_) ui_();
      ImGui::End();
    } else if (ui_) {
      ui_();
    }
    // Read before Render, while the popup stack still reflects this frame.
    popup_open_ = !ctx_->OpenPopupStack.empty();
    ImGui::Render();
    // items_ becomes this frame's list; the old one ends up in building_ and is cleared at the
    // next step.
    items_.swap(building_);
    ++frames_;
    if (!options_.external_renderer) answer_textures();
  }
}

void UiHarness::answer_textures() {
  for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
    switch (tex->Status) {
      case ImTextureStatus_WantCreate:
        // Identifiers count up from 1 and are never reused within a harness.
        tex->SetTexID(ImTextureID(next_texture_++));
        tex->SetStatus(ImTextureStatus_OK);
        ++textures_created_;
        break;
      case ImTextureStatus_WantUpdates:
        tex->SetStatus(ImTextureStatus_OK);
        ++texture_updates_;
        break;
      case ImTextureStatus_WantDestroy:
        tex->SetTexID(ImTextureID_Invalid);
        tex->SetStatus(ImTextureStatus_Destroyed);
        break;
      default:
        break;
    }
  }
}

void UiHarness::key(ImGuiKey key, bool down) { ctx_->IO.AddKeyEvent(key, down); }

void UiHarness::analog(ImGuiKey key, bool down, float value) { ctx_->IO.AddKeyAnalogEvent(key, down, value); }

void UiHarness::mouse_move(ImVec2 pos) { ctx_->IO.AddMousePosEvent(pos.x, pos.y); }

void UiHarness::mouse_button(int button, bool down) { ctx_->IO.AddMouseButtonEvent(button, down); }

void UiHarness::mouse_wheel(float dy) { ctx_->IO.AddMouseWheelEvent(0, dy); }

// Down and up land in separate frames, so Dear ImGui sees a press and then a release.
void UiHarness::tap(ImGuiKey k) {
  key(k, true);
  step();
  key(k, false);
  step();
}

void UiHarness::hold(ImGuiKey k, int frames) {
  key(k, true);
  step(frames);
  key(k, false);
  step();
}

void UiHarness::move_to(ImVec2 pos) {
  mouse_move(pos);
  step();
}

void UiHarness::click_at(ImVec2 pos) {
  move_to(pos);
  mouse_button(0, true);
  step();
  mouse_button(0, false);
  step();
}

void UiHarness::drag(ImVec2 from, ImVec2 to) {
  move_to(from);
  mouse_button(0, true);
  step();
  // The move steps a frame with the button still held, so the motion registers as a drag before
  // the release frame.
  move_to(to);
  mouse_button(0, false);
  step();
}

// The item comes from the last frame, so set_ui must have been stepped at least once beforehand.
bool UiHarness::click(std::string_view label) {
  const UiItem* it = item(label);
  if (!it) return false;
  click_at(it->centre());
  return true;
}

bool UiHarness::hover(std::string_view label) {
  const UiItem* it = item(label);
  if (!it) return false;
  move_to(it->centre());
  return true;
}

bool UiHarness::nav_to(std::string_view label, int max_steps) {
  // Down is tapped up to max_steps times, then Up as many; at the default of 40 that is at most 80
  // taps, 160 frames. It gives up as soon as the item is no longer drawn.
  for (ImGuiKey k : {ImGuiKey_DownArrow, ImGuiKey_UpArrow}) {
    for (int i = 0; i < max_steps; ++i) {
      const UiItem* it = item(label);
      if (!it) return false;
      if (focused_id() == it->id) return true;
      tap(k);
    }
  }
  const UiItem* it = item(label);
  return it && focused_id() == it->id;
}

uint32_t UiHarness::id_of(std::string_view label, uint32_t seed) {
  return ImHashStr(label.data(), label.size(), seed);
}

const UiItem* UiHarness::item(std::string_view label) const {
  // An exact stock label wins; otherwise the label is hashed in each item's scope, and the first
  // match in drawing order is returned.
  for (const UiItem& it : items_)
    if (it.label == label) return &it;
  for (const UiItem& it : items_)
    if (id_of(label, it.seed) == it.id) return &it;
  return nullptr;
}

std::vector<const UiItem*> UiHarness::items(std::string_view label) const {
  std::vector<const UiItem*> out;
  for (const UiItem& it : items_)
    if (it.label == label || id_of(label, it.seed) == it.id) out.push_back(&it);
  return out;
}

const UiItem* UiHarness::item(uint32_t id) const {
  for (const UiItem& it : items_)
    if (it.id == id) return &it;
  return nullptr;
}

uint32_t UiHarness::nav_id() const { return ctx_->NavId; }

uint32_t UiHarness::focused_id() const {
  // Dear ImGui keeps NavId even while the cursor is hidden; this reports 0 then.
  return ctx_->NavCursorVisible && ctx_->NavWindow ? ctx_->NavId : 0;
}

uint32_t UiHarness::active_id() const { return ctx_->ActiveId; }

uint32_t UiHarness::hovered_id() const { return ctx_->HoveredId; }

bool UiHarness::popup_open() const { return popup_open_; }

IdConflictCheck::~IdConflictCheck() { detach(); }

void IdConflictCheck::detach() {
  // Hooks are only cleared while this check still owns them, so a sink installed later stays in
  // place.
  if (attached_ && attached_->TestEngine == static_cast<ItemSink*>(this)) {
    attached_->TestEngine = nullptr;
    attached_->TestEngineHookItems = false;
  }
  attached_ = nullptr;
}

void IdConflictCheck::attach(ImGuiContext* ctx) {
  attached_ = ctx;
  ctx->TestEngine = static_cast<ItemSink*>(this);
  ctx->TestEngineHookItems = true;
}

void IdConflictCheck::report(ImGuiContext& ctx, uint32_t id, const std::string& window, const std::string& how) {
  // Each identifier fails the test only once, though it recurs every frame.
  if (std::find(conflicts_.begin(), conflicts_.end(), id) != conflicts_.end()) return;
  conflicts_.push_back(id);
  ADD_FAILURE() << "Dear ImGui ID conflict in frame " << ctx.FrameCount << ": " << how << " share the ID 0x"
                << std::hex << id << std::dec << " in window \"" << window << "\"";
}

void IdConflictCheck::item_added(ImGuiContext& ctx, uint32_t id, const ImRect& rect, const ImGuiLastItemData* data) {
  // Items with no data, identifier 0, or the AllowDuplicateId flag are never compared.
  if (!data || id == 0 || (data->ItemFlags & ImGuiItemFlags_AllowDuplicateId)) return;
  // The list resets on the context's own frame counter, so contexts that the harness does not step
  // work too.
  if (added_frame_ != ctx.FrameCount) {
    added_.clear();
    added_frame_ = ctx.FrameCount;
  }
  if (std::find(added_.begin(), added_.end(), id) == added_.end()) {
    added_.push_back(id);
    return;
  }
  char at[64];
  std::snprintf(at, sizeof at, "two items (the second at %.0f,%.0f)", rect.Min.x, rect.Min.y);
  report(ctx, id, ctx.CurrentWindow ? ctx.CurrentWindow->Name : "", at);
}

// The conflict check sees each item before it is recorded.
void UiHarness::item_added(ImGuiContext& ctx, uint32_t id, const ImRect& rect, const ImGuiLastItemData* data) {
  ids_.item_added(ctx, id, rect, data);
  ImGuiWindow* window = ctx.CurrentWindow;
  UiItem it;
  it.id = id;
  it.min = rect.Min;
  it.max = rect.Max;
  if (window) {
    it.window = window->Name;
    // The seed is the identifier scope in force: the top of the window's ID stack, or the window's
    // own ID when that is empty.
    it.seed = window->IDStack.empty() ? window->ID : window->IDStack.back();
  }
  // An item may be added twice in a frame (e.g. by a window's title bar); keep the last.
  for (UiItem& old : building_)
    if (old.id == id) {
      // The label given for the earlier addition is kept, since the repeat replaces only position
      // and scope.
      std::string label = std::move(old.label);
      old = std::move(it);
      old.label = std::move(label);
      return;
    }
  building_.push_back(std::move(it));
}

void UiHarness::item_info(ImGuiContext&, uint32_t id, const char* label, int) {
  // Labels arrive after the item; one for an identifier not yet recorded, or a null label, is
  // dropped.
  for (UiItem& it : building_)
    if (it.id == id) {
      if (label) it.label = label;
      return;
    }
}

}  // namespace testing_support
