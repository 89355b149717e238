/*
 * Runs the menu's Dear ImGui frame cycle and decides which input it takes from the game. Each
 * frame goes begin_frame, then the page drawing (draw_settings_page or set_page with draw_page),
 * then end_frame, then prepare and draw. end_frame sets frame_ready and draw clears it, so each
 * rendered frame reaches the GPU at most once. handle_event passes SDL events to the platform
 * backend, toggles the menu, and reports which events the menu keeps. Across calls the Menu holds
 * which popup `confirm` asks for, the notice queue, and `pad_blocked`, which turns gamepad
 * navigation off during a binding capture and until the pad is released.
 */
#include "app/menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlgpu3.h>
#include <imgui_internal.h>

#include "app/theme.h"
#include "app/widgets.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr const char* kConfirmId = "##confirm";

// Float seconds, for the fade ratios in draw_notices.
float seconds(Menu::Clock::duration d) { return std::chrono::duration<float>(d).count(); }

}  // namespace

// Shuts down in the reverse order of init, and only after a full init; a failed init has already
// destroyed its own context.
Menu::~Menu() {
  if (initialized) {
    ImGui_ImplSDLGPU3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
  }
}

bool Menu::init(SDL_Window* win, SDL_GPUDevice* gpu, SDL_GPUTextureFormat colour_format, std::string* error) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // The menu starts closed, so ImGui may not change the mouse cursor; set_open lifts this flag
  // only while the menu is open.
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad |
                    ImGuiConfigFlags_NoMouseCursorChange;
  // Escape keeps the focused item; back_pressed reads Escape as Back instead.
  io.ConfigNavEscapeClearFocusItem = false;
  // Dear ImGui's messages are for programmers; the tests count ID conflicts
  // without them.
  io.ConfigDebugHighlightIdConflicts = false;
  io.ConfigErrorRecoveryEnableTooltip = false;
  // Each failure undoes what was started, newest first, and leaves `initialized` false, so the
  // destructor and every frame call do nothing.
  if (!ImGui_ImplSDL3_InitForSDLGPU(win)) {
    if (error) *error = "could not start the menu (SDL3)";
    ImGui::DestroyContext();
    return false;
  }
  ImGui_ImplSDL3_SetGamepadMode(ImGui_ImplSDL3_GamepadMode_AutoAll);
  ImGui_ImplSDLGPU3_InitInfo info;
  info.Device = gpu;
  info.ColorTargetFormat = colour_format;
  info.MSAASamples = SDL_GPU_SAMPLECOUNT_1;
  if (!ImGui_ImplSDLGPU3_Init(&info)) {
    if (error) *error = "could not start the menu (SDL GPU)";
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  // `window` and `initialized` are set only once both backends and the fonts are in place.
  theme::load_fonts(io);
  window = win;
  initialized = true;
  return true;
}

void Menu::set_open(bool value) {
  // Setting the same state again returns at once, so reopening an open menu keeps its view, page
  // and focus.
  if (value == open) return;
  open = value;
  // Before init there is no ImGui context, but the state still changes.
  if (ImGui::GetCurrentContext()) {
    ImGuiIO& io = ImGui::GetIO();
    if (open)
      io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    else
      io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  }
  // Opening starts at the card (view 0) with the open animation at zero and no popup. Info notices
  // are dropped and error notices stay. Focus goes to the window with the nav cursor shown.
  if (open) {
    open_t = 0;
    view = 0;
    confirm = 0;
    notices.erase(std::remove_if(notices.begin(), notices.end(),
                                 [](const Notice& n) { return n.kind == NoticeKind::Info; }),
                  notices.end());
    focus_window = focus_pending = focus_cursor = true;
  } else {
    // Closing cancels a binding capture, so it cannot continue while the menu is hidden.
    if (input && input->capturing()) input->cancel_capture();
    confirm = 0;
  }
}

// For example, a height of 1080 gives 1.5, 2160 gives 3.0, and 480 gives 0.667, which is clamped
// to 0.75.
float Menu::scale_for_height(float height) { return std::clamp(height / 720.0f, 0.75f, 4.0f); }

void Menu::apply_scale(float s) {
  theme::apply_style(ImGui::GetStyle(), s);
  theme::set_scale(s);
  scale = s;
}

void Menu::begin_frame() {
  // A headless context has no backends to run.
  if (initialized && ImGui::GetIO().BackendRendererUserData) {
    ImGui_ImplSDLGPU3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
  }
  float s = scale_for_height(ImGui::GetIO().DisplaySize.y);
  // The style is rebuilt only on a real change. `scale` starts at 0, so the first frame always
  // applies one, for example 1.0 at a height of 720.
  if (std::fabs(s - scale) > 0.01f) apply_scale(s);
  theme::set_scale(scale);
  // Every frame, not only on the Controls page: a capture left by another road
  // must not leave the pad switched off.
  update_pad_block(input);
  // NewFrame comes last, once the scale and the gamepad flag for this frame are settled.
  ImGui::NewFrame();
}

void Menu::draw_settings_page(Page p, MenuModel& model) {
  // The input pointer is cached from the model on each call; begin_frame and set_open act on this
  // cached copy.
  input = model.input;
  if (p != page) {
    // Leaving Controls ends any capture. Focus then shows the cursor only if the nav cursor was
    // already visible, so mouse users get no highlight. GImGui is read only when a context exists.
    if (page == Page::Controls && input && input->capturing()) input->cancel_capture();
    page = p;
    scroll_reset = true;
    focus_pending = true;
    focus_cursor = ImGui::GetCurrentContext() && GImGui->NavCursorVisible;
  }
  draw_page(model);
}

// Changes the page without drawing it. Capture is cancelled through the model's input rather than
// the cached one, and the caller decides whether the cursor shows.
void Menu::set_page(Page p, MenuModel& model, bool show_cursor) {
  if (p == page) return;
  if (page == Page::Controls && model.input && model.input->capturing()) model.input->cancel_capture();
  page = p;
  scroll_reset = true;
  focus_pending = true;
  focus_cursor = show_cursor;
}

void Menu::draw_page(MenuModel& model) {
  // Game, Video and Sound (enum values 0 to 2) need settings, Controls needs input, and Link and
  // Profiler draw regardless.
  if (!model.settings && page <= Page::Sound) return;
  switch (page) {
    case Page::Game: page_game(model); break;
    case Page::Video: page_video(model); break;
    case Page::Sound: page_sound(model); break;
    case Page::Controls:
      if (model.input) page_controls(model);
      break;
    case Page::Link: page_link(model); break;
    case Page::Profiler: page_profiler(model); break;
  }
}

// Focuses the item submitted just before, so it must be called right after the widget that should
// take focus. It acts once for each focus request.
void Menu::take_focus() {
  if (!focus_pending) return;
  widgets::focus(widgets::last_item(), focus_cursor);
  focus_pending = false;
}

void Menu::end_frame(MenuModel& model) {
  // The popup and the notices are submitted after the pages so that they draw over them. Render
  // closes the ImGui frame.
  draw_confirm(model);
  draw_notices();
  ImGui::Render();
  frame_ready = true;
}

// Must run on the same command buffer before draw. Both do nothing when no frame has been rendered
// since the last draw.
void Menu::prepare(SDL_GPUCommandBuffer* command_buffer) {
  if (!initialized || !frame_ready) return;
  ImGui_ImplSDLGPU3_PrepareDrawData(ImGui::GetDrawData(), command_buffer);
}

void Menu::draw(SDL_GPUCommandBuffer* command_buffer, SDL_GPURenderPass* render_pass) {
  if (!initialized || !frame_ready) return;
  ImGui_ImplSDLGPU3_RenderDrawData(ImGui::GetDrawData(), command_buffer, render_pass);
  // A second draw without a new end_frame draws nothing.
  frame_ready = false;
}

void Menu::block_gamepad_while_capturing(const MenuModel& model) { update_pad_block(model.input); }

// While a capture runs, the pad is blocked. On the first frame after the capture ends, only
// `was_capturing` is cleared and the pad stays blocked. On later frames the block lifts once no
// gamepad key is down. For example, if a capture ends with the A button, on frame N+1 A is still
// held and the pad stays blocked; on frame N+2 it is released and the pad works again. This keeps
// the button that ended the capture from driving the menu.
void Menu::update_pad_block(const input::HostInput* host) {
  if (host && host->capturing()) {
    pad_blocked = true;
    was_capturing = true;
  } else if (was_capturing) {
    was_capturing = false;  // the pad stays off for this frame at least
  } else if (pad_blocked) {
    bool down = false;
    // Relies on ImGui's gamepad keys running in one contiguous span from GamepadStart to
    // GamepadRStickDown.
    for (int k = ImGuiKey_GamepadStart; k <= ImGuiKey_GamepadRStickDown; ++k)
      down = down || ImGui::IsKeyDown(ImGuiKey(k));
    if (!down) pad_blocked = false;
  }
  ImGuiIO& io = ImGui::GetIO();
  if (pad_blocked)
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  else
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
}

Menu::Clock::duration Menu::notice_duration(const std::string& text) {
  // Length in bytes, counting at most 1000. Under 42 bytes a notice stays 2.5 s; otherwise it
  // stays 60 ms per byte up to 15 s. So 42 bytes gives 2.52 s, 100 bytes 6 s, and 250 or more 15
  // s.
  size_t n = strnlen(text.c_str(), 1000);
  if (n < 42) return 2500ms;
  return std::min<Clock::duration>(std::chrono::milliseconds(n * 60), 15s);
}

void Menu::notify(const std::string& text, NoticeKind kind) {
  Clock::time_point now = Clock::now();
  Clock::time_point expires = now + notice_duration(text);
  // The same text again refreshes its expiry and kind but keeps `shown`, so its fade-in does not
  // replay.
  for (Notice& n : notices) {
    if (n.text == text) {
      n.expires = expires;
      n.kind = kind;
      return;
    }
  }
  notices.push_back({text, kind, now, expires});
  // A fifth notice pushes out the oldest.
  if (notices.size() > 4) notices.erase(notices.begin());
}

void Menu::draw_notices() {
  Clock::time_point now = Clock::now();
  // Expired notices leave only here. visible() stays true while any remain, which keeps frames
  // coming until they go.
  notices.erase(std::remove_if(notices.begin(), notices.end(), [&](const Notice& n) { return now >= n.expires; }),
                notices.end());
  if (notices.empty()) return;
  using theme::px;
  ImGuiIO& io = ImGui::GetIO();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const float m = px(16), pad_x = px(18), pad_y = px(14), icon = px(20), gap = px(12);
  // 440 px at the current scale, narrower on small displays; the wrap width leaves room for the
  // padding, icon and gap.
  const float w = std::min(io.DisplaySize.x - 2 * m, px(440));
  const float wrap = w - 2 * pad_x - icon - gap;
  theme::push_font(theme::Weight::Regular, 15);
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  float bottom = io.DisplaySize.y - m;
  // Newest first, from the bottom up: each card's top becomes the bottom of the next one, less an
  // 8 px gap.
  for (auto it = notices.rbegin(); it != notices.rend(); ++it) {
    const Notice& n = *it;
    // Fades in over 0.15 s and out over the last 0.2 s. For example, 0.075 s after showing, alpha
    // is 0.5.
    float a = std::min({seconds(now - n.shown) / 0.15f, seconds(n.expires - now) / 0.2f, 1.0f});
    ImVec2 text_size = ImGui::CalcTextSize(n.text.c_str(), nullptr, false, wrap);
    float left = m, right = m + w;
    float top = std::round(bottom - (std::max(icon, text_size.y) + 2 * pad_y));
    bool error = n.kind == NoticeKind::Error;
    list->AddRectFilled({left, top}, {right, bottom}, theme::alpha(theme::kSurface, 0.94f * a), px(12));
    list->AddRect({left, top}, {right, bottom},
                  error ? theme::alpha(theme::kDanger, 0.5f * a) : theme::alpha(theme::kLine, a), px(12), 0, 1.0f);
    theme::draw_icon(list, error ? theme::Icon::Warning : theme::Icon::Info,
                     {left + pad_x + icon / 2, top + pad_y + icon / 2}, icon,
                     theme::alpha(error ? theme::kDanger : theme::kAccent, a));
    list->AddText(font, size, {left + pad_x + icon + gap, top + pad_y}, theme::alpha(theme::kText, a),
                  n.text.c_str(), nullptr, wrap);
    bottom = top - px(8);
  }
  theme::pop_font();
}

void Menu::draw_confirm(MenuModel& model) {
  using theme::px;
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_AlwaysAutoResize;
  // A popup can be closed only from inside it. So a stale one is begun once more, far off screen,
  // and closed within that same frame.
  if (confirm == 0) {
    // Cleared elsewhere (Back, a closing menu) while the popup still shows.
    if (ImGui::IsPopupOpen(kConfirmId)) {
      ImGui::SetNextWindowPos({-1000, -1000});
      if (ImGui::BeginPopupModal(kConfirmId, nullptr, flags)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    return;
  }
  if (!ImGui::IsPopupOpen(kConfirmId)) ImGui::OpenPopup(kConfirmId);
  // Centred through the 0.5 pivot, at most 460 px wide, with height 0 so AlwaysAutoResize sets it.
  ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({std::min(io.DisplaySize.x - px(64), px(460)), 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {px(24), px(24)});
  bool shown = ImGui::BeginPopupModal(kConfirmId, nullptr, flags);
  // The padding is read when the window begins, so it can be popped right away.
  ImGui::PopStyleVar();
  if (!shown) return;

  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const ImVec2 end(win->Pos.x + win->Size.x, win->Pos.y + win->Size.y);
  // NoBackground is set, so the rounded card is drawn by hand behind the contents.
  win->DrawList->AddRectFilled(win->Pos, end, theme::kSurface, px(14));
  win->DrawList->AddRect(win->Pos, end, theme::kLine, px(14), 0, 1.0f);

  std::string title, detail, action;
  widgets::Kind kind = widgets::Kind::Danger;
  // Any nonzero value other than 1 and 2, including 3, shows the restore-controls text.
  switch (confirm) {
    case 1:
      title = std::string("Quit ") + (model.title ? model.title : "") + "?";
      detail = "Your settings are saved. A race in progress ends, and the game closes.";
      action = "Quit";
      break;
    case 2:
      title = "Open the test menu?";
      detail = "The game restarts into the operator's menu.";
      if (model.linked) detail += " Linked cabinets lose the link.";
      action = "Test menu";
      kind = widgets::Kind::Primary;
      break;
    default:
      title = "Restore the default controls?";
      detail = "Every device's bindings go back to Kickwell's defaults.";
      action = "Restore";
      break;
  }
  widgets::text_wrapped(title.c_str(), 20, theme::kText, theme::Weight::Bold, 0);
  widgets::gap(4);
  widgets::text_wrapped(detail.c_str(), 14, theme::kMuted, theme::Weight::Regular, 0);
  widgets::gap(10);

  theme::push_font(theme::Weight::Regular, 14);
  // Each button is its label width plus 32 px, measured in the weight it uses. The pair is
  // right-aligned; if it is wider than the space, max keeps it at the left edge.
  float cancel_w = std::round(px(32) + ImGui::CalcTextSize("Cancel").x);
  theme::pop_font();
  theme::push_font(theme::Weight::Bold, 14);
  float action_w = std::round(px(32) + ImGui::CalcTextSize(action.c_str()).x);
  theme::pop_font();
  float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, avail - (cancel_w + px(10) + action_w)));
  // Cancel has default focus. If both buttons report a press in the same frame, Cancel wins,
  // because `pending` is checked first.
  int pending = confirm;
  if (widgets::pill_button("Cancel", widgets::Kind::Secondary, true, 0)) pending = -1;
  ImGui::SetItemDefaultFocus();
  ImGui::SameLine(0, px(10));
  bool act = widgets::pill_button(action.c_str(), kind, true, 0);
  if (pending == -1) {
    confirm = 0;
  } else if (act) {
    // `confirm` is cleared before the action runs.
    confirm = 0;
    if (pending == 3) {
      if (model.input) model.input->restore_defaults();
    } else if (pending == 2) {
      if (model.on_test_menu) model.on_test_menu();
    } else if (pending == 1) {
      if (model.on_quit) model.on_quit();
    }
  }
  // When `confirm` is cleared in this frame, the popup closes now; when it is cleared elsewhere,
  // the branch at the top closes it on a later frame.
  if (confirm == 0) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

bool Menu::handle_event(const SDL_Event& event) {
  if (!initialized) return false;
  // Returns true for events the menu keeps. Escape only opens the menu, and never on key repeat.
  // Guide toggles it, and so does Back with Start in either order: the second button pressed while
  // the first is held. These toggles never reach ImGui.
  if (event.type == SDL_EVENT_KEY_DOWN && event.key.scancode == SDL_SCANCODE_ESCAPE && !event.key.repeat && !open) {
    set_open(true);
    return true;
  }
  if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
    SDL_Gamepad* pad = SDL_GetGamepadFromID(event.gbutton.which);
    if (event.gbutton.button == SDL_GAMEPAD_BUTTON_GUIDE) {
      set_open(!open);
      return true;
    }
    if (event.gbutton.button == SDL_GAMEPAD_BUTTON_BACK && pad &&
        SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_START)) {
      set_open(!open);
      return true;
    }
    if (event.gbutton.button == SDL_GAMEPAD_BUTTON_START && pad &&
        SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK)) {
      set_open(!open);
      return true;
    }
  }
  // All other events feed ImGui even while the menu is closed. Only when it is open are key, text,
  // mouse-button, wheel and gamepad-button events kept from the game; motion and window events
  // always pass through.
  ImGui_ImplSDL3_ProcessEvent(&event);
  if (!open) return false;
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: return true;
    default: return false;
  }
}

bool Menu::visible() const { return open || paused || overlay || !prompt_title.empty() || !notices.empty(); }

bool Menu::back_pressed() const {
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return true;
  // Escape always counts. The pad's cancel button counts only when the pad is not blocked; it is
  // face right, or face down when the buttons are swapped.
  if (pad_blocked) return false;
  ImGuiKey cancel = ImGui::GetIO().ConfigNavSwapGamepadButtons ? ImGuiKey_GamepadFaceDown : ImGuiKey_GamepadFaceRight;
  return ImGui::IsKeyPressed(cancel, false);
}

// Each call undoes one layer: first the popup, then the settings view back to the card, then the
// menu itself.
void Menu::go_back(MenuModel& model) {
  if (confirm != 0) {
    confirm = 0;
  } else if (view == 1) {
    if (model.input && model.input->capturing()) model.input->cancel_capture();
    view = 0;
    focus_window = focus_pending = focus_cursor = true;
  } else if (open) {
    if (model.input && model.input->capturing()) model.input->cancel_capture();
    set_open(false);
  }
}

}  // namespace app
