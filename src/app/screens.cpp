// The menu over the running game: the card, the settings view with its own
// page list, the Linked cabinets and Performance pages, the paused screen, the
// prompt panel and the performance overlay. Only the game library draws them.
#include "app/screens.h"

#include <SDL3/SDL_gamepad.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/menu.h"
#include "app/settings.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "input/host_input.h"

namespace app {

namespace screens {

// Indexed by the Page value: the settings view pairs Page(i) with kPageNames[i] for i from 0 to 5.
const char* const kPageNames[6] = {"Game", "Video", "Sound", "Controls", "Linked cabinets", "Performance"};

namespace {

// Counters go through to_string: printf's 64-bit length differs between C runtimes.
std::string count(uint64_t n) { return std::to_string(n); }

// Slots 1..4 stand for cabinets, and slot 0 is never read. A number is listed when set is true and
// skip is null or false there. With set true for 2 and 4, and skip true for 4, the result is "2".
std::string joined(const bool* set, const bool* skip) {
  std::string out;
  for (int n = 1; n <= 4; ++n) {
    if (!set[n] || (skip && skip[n])) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(n);
  }
  return out;
}

// The scene, then the detail after a separator when there is one. An empty scene with a detail
// starts with the separator.
std::string scene_line(const MenuModel& model) {
  std::string s = model.scene;
  if (!model.scene_detail.empty()) s += " \xC2\xB7 " + model.scene_detail;
  return s;
}

}  // namespace

// The first matching case wins. Order: not active or number 0; an error text; a repeated number;
// any cabinet linked; cabinets found but not linked; still looking. Cabinet 2, linked with 3 and
// found 3 and 4, reports only "linked with 3".
LinkStatus link_status(const MenuModel& model, bool lan) {
  const std::string n = std::to_string(model.cabinet_number);
  if (!model.link_active || model.cabinet_number == 0) return {"Not linked.", theme::kDim};
  if (!model.link_error.empty()) return {model.link_error, theme::kDanger};
  if (model.number_taken)
    return {"Another cabinet is also number " + n + ": give each one its own number.", theme::kDanger};
  const std::string linked = joined(model.cabinet_linked, nullptr);
  if (!linked.empty()) return {"This is cabinet " + n + ", linked with " + linked + ".", theme::kSuccess};
  // Found cabinets that are already linked are skipped. This is reached only when none are linked.
  const std::string found = joined(model.cabinet_found, model.cabinet_linked);
  if (!found.empty()) return {"This is cabinet " + n + ". Found " + found + ", linking...", theme::kAccent};
  return {"This is cabinet " + n + ", looking for other cabinets " +
              (lan ? "on this computer and the local network." : "on this computer."),
          theme::kAccent};
}

// One 256-byte buffer is reused for every line, so each snprintf overwrites the last. Text longer
// than the buffer is cut short.
ProfilerValues profiler_values(const MenuModel& m) {
  char buf[256];
  ProfilerValues v;
  snprintf(buf, sizeof buf, "%.1f fps \xC2\xB7 game %.1f ms \xC2\xB7 busy %.1f ms \xC2\xB7 p99 %.1f ms", m.fps,
           m.frame_ms, m.busy_ms, m.p99_ms);
  v.frame_times = buf;
  snprintf(buf, sizeof buf, "%s drops \xC2\xB7 %s hitches", count(m.drops).c_str(), count(m.hitches).c_str());
  v.drops = buf;
  // A negative cpu_percent means the figure could not be measured.
  if (m.cpu_percent < 0) {
    v.cpu = "unavailable";
  } else {
    snprintf(buf, sizeof buf, "%.0f%%", m.cpu_percent);
    v.cpu = buf;
  }
  snprintf(buf, sizeof buf, "%u textures, %.0f MB \xC2\xB7 %u pipelines", unsigned(m.textures), m.texture_mb,
           unsigned(m.pipelines));
  v.gpu = buf;
  snprintf(buf, sizeof buf, "%.0f ms queued \xC2\xB7 %s underruns", m.audio_queued_ms,
           count(m.audio_underruns).c_str());
  v.sound = buf;
  // The scene line stays empty unless the scene or its detail is set.
  if (!m.scene.empty() || !m.scene_detail.empty()) v.scene = scene_line(m);
  return v;
}

// The overlay's shorter lines use a 200-byte buffer, cut short the same way. The fps figure is
// left out when fps is 0 or less.
OverlayLines overlay_lines(const MenuModel& m) {
  char buf[200];
  OverlayLines l;
  if (m.fps > 0)
    snprintf(buf, sizeof buf, "%.1f fps \xC2\xB7 frame %.1f ms \xC2\xB7 busy %.1f \xC2\xB7 p99 %.1f", m.fps, m.frame_ms,
             m.busy_ms, m.p99_ms);
  else
    snprintf(buf, sizeof buf, "frame %.1f ms \xC2\xB7 busy %.1f ms \xC2\xB7 p99 %.1f ms", m.frame_ms, m.busy_ms,
             m.p99_ms);
  l.figures = buf;
  // The CPU share is appended only when it is known (not negative).
  if (m.cpu_percent >= 0)
    snprintf(buf, sizeof buf, "Drops %s \xC2\xB7 hitches %s \xC2\xB7 CPU %.0f%%", count(m.drops).c_str(),
             count(m.hitches).c_str(), m.cpu_percent);
  else
    snprintf(buf, sizeof buf, "Drops %s \xC2\xB7 hitches %s", count(m.drops).c_str(), count(m.hitches).c_str());
  l.counters = buf;
  snprintf(buf, sizeof buf, "%u textures (%.0f MB) \xC2\xB7 %u pipelines \xC2\xB7 audio %.0f ms", unsigned(m.textures),
           m.texture_mb, unsigned(m.pipelines), m.audio_queued_ms);
  l.gpu = buf;
  snprintf(buf, sizeof buf, "%s audio underruns", count(m.audio_underruns).c_str());
  l.underruns = buf;
  if (!m.scene.empty() || !m.scene_detail.empty()) {
    // Copying through the buffer caps the scene line at 199 bytes.
    snprintf(buf, sizeof buf, "%s", scene_line(m).c_str());
    l.scene = buf;
  }
  return l;
}

// Keyboard labels come first, then gamepad ones, with "back" renamed. The result is empty without
// host input or without a "pause" control.
std::vector<std::string> pause_keys(const input::HostInput* host) {
  std::vector<std::string> keys;
  if (!host) return keys;
  const size_t c = host->find_control("pause");
  if (c >= host->control_count()) return keys;
  for (const std::string& k : host->binding_labels(input::HostInput::Keyboard, c)) keys.push_back(k);
  for (const std::string& k : host->binding_labels(input::HostInput::Gamepad, c))
    keys.push_back(k == "back" ? "Back/Share" : k);
  return keys;
}

}  // namespace screens

namespace {

using theme::px;
using theme::Weight;

// The defaults stand when no gamepad is connected or a label is not known.
struct PadLabels {
  const char* confirm = "A";
  const char* back = "B";
};

// Labels other than the eight letters and shapes fall back to the caller's name.
const char* label_name(SDL_GamepadButtonLabel label, const char* otherwise) {
  switch (label) {
    case SDL_GAMEPAD_BUTTON_LABEL_A: return "A";
    case SDL_GAMEPAD_BUTTON_LABEL_B: return "B";
    case SDL_GAMEPAD_BUTTON_LABEL_X: return "X";
    case SDL_GAMEPAD_BUTTON_LABEL_Y: return "Y";
    case SDL_GAMEPAD_BUTTON_LABEL_CROSS: return "Cross";
    case SDL_GAMEPAD_BUTTON_LABEL_CIRCLE: return "Circle";
    case SDL_GAMEPAD_BUTTON_LABEL_SQUARE: return "Square";
    case SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE: return "Triangle";
    default: return otherwise;
  }
}

// The first gamepad's confirm and back button names, asked of SDL once a frame.
PadLabels pad_labels() {
  // frame and cached are function statics. The first call in an ImGui frame asks SDL; later calls
  // in that frame return the same pair.
  static int frame = -1;
  static PadLabels cached;
  if (ImGui::GetFrameCount() == frame) return cached;
  frame = ImGui::GetFrameCount();
  // Reset before asking SDL, so that with the pad unplugged the names go back to A and B.
  cached = PadLabels();
  int n = 0;
  SDL_JoystickID* pads = SDL_GetGamepads(&n);
  if (pads && n > 0) {
    SDL_GamepadType type = SDL_GetGamepadTypeForID(pads[0]);
    // The south face button confirms and the east one goes back. On a pad whose south button SDL
    // labels Cross, confirm reads "Cross".
    cached.confirm = label_name(SDL_GetGamepadButtonLabelForType(type, SDL_GAMEPAD_BUTTON_SOUTH), "A");
    cached.back = label_name(SDL_GetGamepadButtonLabelForType(type, SDL_GAMEPAD_BUTTON_EAST), "B");
  }
  SDL_free(pads);
  return cached;
}

// ImGui's last navigation input source decides whether hints name pad buttons or keys.
bool from_gamepad() { return GImGui->NavInputSource == ImGuiInputSource_Gamepad; }

// The confirm and back key names of the current input.
PadLabels hint_names() {
  if (from_gamepad()) return pad_labels();
  return {"Enter", "Esc"};
}

// The key that shows and hides the overlay; empty when none or without host input.
std::string profiler_key(const MenuModel& model, const char* control) {
  const input::HostInput* host = model.input;
  if (!host) return {};
  for (size_t c = host->cabinet_control_count(); c < host->control_count(); ++c) {
    if (host->control_name(c) != control) continue;
    std::vector<std::string> keys = host->binding_labels(input::HostInput::Keyboard, c);
    if (!keys.empty()) return keys.front();
    keys = host->binding_labels(input::HostInput::Gamepad, c);
    if (!keys.empty()) return keys.front();
    return {};
  }
  return {};
}

// The font is pushed around the measurement, so the size matches what draw_text will draw with the
// same weight and size.
ImVec2 text_size(const char* s, Weight weight, float size) {
  theme::push_font(weight, size);
  ImVec2 v = ImGui::CalcTextSize(s);
  theme::pop_font();
  return v;
}

void draw_text(ImDrawList* list, ImVec2 at, const char* s, Weight weight, float size, theme::Colour colour) {
  theme::push_font(weight, size);
  // The position is rounded to whole pixels before drawing.
  list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), {std::round(at.x), std::round(at.y)}, colour, s);
  theme::pop_font();
}

// Keys as chips with "or" between them and the action after the last.
struct KeyGroup {
  std::vector<std::string> keys;
  const char* action = "";

  // This must advance exactly as draw does. Each key takes its text plus 14 px of chip padding,
  // then 6 px, the following word, and 6 px.
  float width() const {
    float w = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      w += text_size(keys[i].c_str(), Weight::Bold, 12).x + px(14);
      w += px(6) + text_size(word(i), Weight::Regular, 13).x + px(6);
    }
    return w;
  }
  // "or" between keys and the action after the last: keys {"Esc", "P"} with "resumes" read "Esc or
  // P resumes".
  const char* word(size_t i) const { return i + 1 < keys.size() ? "or" : action; }

  // Each chip is 6 px taller than its text and centred on centre_y. x advances by the same amounts
  // as width().
  void draw(ImDrawList* list, float x, float centre_y) const {
    for (size_t i = 0; i < keys.size(); ++i) {
      const ImVec2 ks = text_size(keys[i].c_str(), Weight::Bold, 12);
      const ImVec2 chip(ks.x + px(14), ks.y + px(6));
      const ImVec2 min(std::round(x), std::round(centre_y - chip.y / 2));
      const ImVec2 max(min.x + chip.x, min.y + chip.y);
      list->AddRectFilled(min, max, theme::kSurface, px(6));
      list->AddRect(min, max, theme::kLine, px(6), 0, 1.0f);
      draw_text(list, {min.x + (chip.x - ks.x) / 2, min.y + (chip.y - ks.y) / 2}, keys[i].c_str(), Weight::Bold, 12,
                theme::kText);
      x = max.x + px(6);
      const ImVec2 ws = text_size(word(i), Weight::Regular, 13);
      draw_text(list, {x, centre_y - ws.y / 2}, word(i), Weight::Regular, 13, theme::kMuted);
      x += ws.x + px(6);
    }
  }
};

// The window options of the card, as the confirmation popup has them.
constexpr ImGuiWindowFlags kCardFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;

// The windows use NoBackground, so this paints the whole window with 16 px rounded corners and a 1
// px outline.
void window_frame(theme::Colour fill) {
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const ImVec2 end(win->Pos.x + win->Size.x, win->Pos.y + win->Size.y);
  win->DrawList->AddRectFilled(win->Pos, end, fill, px(16));
  win->DrawList->AddRect(win->Pos, end, theme::kLine, px(16), 0, 1.0f);
}

// A window centred on the screen; false when it is not shown (and already
// ended). It takes the focus once when asked.
bool begin_centred(const char* name, ImVec2 size, float padding, ImGuiWindowFlags flags, bool& take_focus) {
  const ImGuiIO& io = ImGui::GetIO();
  // The 0.5 pivot centres the window on the display every frame, whatever its size.
  ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize(size);
  // The padding is popped right after Begin, which has already read it, so the window's contents
  // keep the normal style.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {padding, padding});
  const bool shown = ImGui::Begin(name, nullptr, flags);
  ImGui::PopStyleVar();
  if (!shown) {
    ImGui::End();
    return false;
  }
  if (take_focus) {
    ImGui::SetWindowFocus();
    take_focus = false;
  }
  return true;
}

}  // namespace

void Menu::update(MenuModel& model) {
  // Does nothing until initialized; frame_ready is set only after a full Render.
  if (!initialized) return;
  // begin_frame runs the pad check: a second one here would spend the extra
  // frame after a capture inside this one.
  input = model.input;
  begin_frame();
  draw_screens(model);
  draw_notices();
  ImGui::Render();
  frame_ready = true;
}

void Menu::draw_screens(MenuModel& model) {
  ImGuiContext& g = *GImGui;
  // When the menu closes, any popup still open is closed, so it can't come back with the next
  // open.
  if (!open && g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
  if (open) {
    // open_t climbs from 0 to 1 over 0.15 s. At 60 fps that is about 0.11 a frame, so roughly nine
    // frames.
    open_t = std::min(open_t + ImGui::GetIO().DeltaTime / 0.15f, 1.0f);
    // popup_open comes from the previous frame. Back is ignored while a popup other than a
    // confirmation was open.
    if (back_pressed() && !popup_open) go_back(model);
  }
  // Back may have closed it just now.
  if (open) {
    draw_scrims(open_t);
    ImGuiStyle& style = ImGui::GetStyle();
    const float alpha = style.Alpha;
    // Every window drawn below fades in with open_t. The old alpha is put back after the
    // confirmation is drawn.
    style.Alpha = open_t;
    if (view == 1)
      draw_settings(model);
    else
      draw_card(model);
    draw_confirm(model);
    style.Alpha = alpha;
    // True only when some popup is open and no confirmation is pending.
    popup_open = ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId) && confirm == 0;
  } else {
    popup_open = false;
    // The prompt replaces the paused panel. The overlay is drawn last, over both.
    if (paused && prompt_title.empty()) draw_paused(model);
    if (!prompt_title.empty()) draw_prompt();
    if (overlay) draw_profiler_overlay(model);
  }
}

// Game, Video and Sound are always listed. Controls needs host input, Linked cabinets needs the
// model's flag, and Performance needs the overlay callback.
bool Menu::page_shown(Page p, const MenuModel& model) {
  switch (p) {
    case Page::Controls: return model.input != nullptr;
    case Page::Link: return model.link_page;
    case Page::Profiler: return bool(model.toggle_profiler_overlay);
    default: return true;
  }
}

void Menu::draw_hints(bool with_pages) {
  const PadLabels names = hint_names();
  widgets::key_hint(names.confirm, "Select");
  ImGui::SameLine(0, px(14));
  widgets::key_hint(names.back, "Back");
  if (!with_pages) return;
  const bool pad = from_gamepad();
  ImGui::SameLine(0, px(14));
  widgets::key_hint(pad ? "LB" : "PgUp", "");
  ImGui::SameLine(0, px(2));
  widgets::key_hint(pad ? "RB" : "PgDn", "Page");
}

// The background draw list puts these under every window. The dim grows with t; a gradient fills
// the lower 45% from clear to 0.85 t; the settings view darkens further.
void Menu::draw_scrims(float t) {
  ImGuiIO& io = ImGui::GetIO();
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const ImVec2 size = io.DisplaySize;
  list->AddRectFilled({0, 0}, size, theme::alpha(theme::kBackground, 0.45f * t));
  const theme::Colour top = theme::alpha(theme::kDeep, 0), bottom = theme::alpha(theme::kDeep, 0.85f * t);
  list->AddRectFilledMultiColor({0, size.y * 0.55f}, size, top, top, bottom, bottom);
  if (view == 1) list->AddRectFilled({0, 0}, size, theme::alpha(IM_COL32(0, 0, 0, 255), 0.35f * t));
}

void Menu::draw_card(MenuModel& model) {
  const ImGuiIO& io = ImGui::GetIO();
  // Width is 400 px, or the display less 48 px if smaller. Height 0 with AlwaysAutoResize lets the
  // card fit its buttons.
  if (!begin_centred("##card", {std::min(io.DisplaySize.x - px(48), px(400)), 0}, px(24), kCardFlags, focus_window))
    return;
  window_frame(theme::alpha(theme::kDeep, 0.94f));

  widgets::text(model.title ? model.title : "", 22, theme::kText, Weight::Bold);
  const char* status = model.linked ? "Running: a linked game can't pause" : paused ? "Paused" : "Running";
  widgets::text(status, 14, theme::kMuted);
  widgets::gap(10);

  if (widgets::big_button("Resume", widgets::Kind::Primary)) set_open(false);
  take_focus();
  // Opening Settings asks for a scroll reset and fresh focus. focus_cursor keeps whether the
  // navigation cursor was visible.
  if (widgets::big_button("Settings", widgets::Kind::Secondary)) {
    view = 1;
    scroll_reset = focus_window = focus_pending = true;
    focus_cursor = GImGui->NavCursorVisible;
  }
  // Shown only when the model carries a test-menu callback. Like Quit, it only sets confirm.
  if (model.on_test_menu && widgets::big_button("Test menu", widgets::Kind::Secondary)) confirm = 2;
  if (widgets::big_button("Quit", widgets::Kind::Secondary)) confirm = 1;

  widgets::gap(6);
  draw_hints(false);
  if (!model.note.empty()) {
    widgets::gap(4);
    widgets::text(model.note.c_str(), 12, theme::kMuted);
  }
  ImGui::End();
}

void Menu::draw_settings(MenuModel& model) {
  ImGuiIO& io = ImGui::GetIO();
  // The window is at most 940 by 640 px, with 24 px kept clear on every side of smaller displays.
  const ImVec2 size(std::min(io.DisplaySize.x - px(48), px(940)), std::min(io.DisplaySize.y - px(48), px(640)));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings;
  if (!begin_centred("##settings", size, 0, flags, focus_window)) return;
  window_frame(theme::kBackground);

  // Page keys: owned here so that scrolling and tab bars leave them alone.
  const ImGuiID owner = ImGui::GetCurrentWindow()->ID;
  for (ImGuiKey k : {ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_GamepadL1, ImGuiKey_GamepadR1})
    ImGui::SetKeyOwner(k, owner);
  const bool pad = (io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0;
  // With the Repeat flag, holding a page key keeps stepping through pages.
  auto pressed = [&](ImGuiKey key) { return ImGui::IsKeyPressed(key, ImGuiInputFlags_Repeat, owner); };
  const bool forward = pressed(ImGuiKey_PageDown) || (pad && pressed(ImGuiKey_GamepadR1));
  const bool backward = pressed(ImGuiKey_PageUp) || (pad && pressed(ImGuiKey_GamepadL1));
  // Forward wins when both directions are pressed in one frame.
  const int step = forward ? 1 : backward ? -1 : 0;
  // The +6 keeps the modulo non-negative: stepping back from Game gives (0 - 1 + 6) % 6 = 5.
  // Hidden pages are skipped; Game is always shown, so six steps always find a page. Nothing
  // happens while a confirmation is pending.
  if (step != 0 && confirm == 0) {
    int p = int(page);
    for (int i = 0; i < 6; ++i) {
      p = (p + step + 6) % 6;
      if (page_shown(Page(p), model)) break;
    }
    set_page(Page(p), model, true);
  }

  // The page list.
  const PadLabels names = hint_names();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {px(18), px(18)});
  ImGui::BeginChild("##pages", {px(220), size.y}, ImGuiChildFlags_AlwaysUseWindowPadding,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  {
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    win->DrawList->AddRectFilled(win->Pos, {win->Pos.x + win->Size.x, win->Pos.y + win->Size.y}, theme::kDeep,
                                 px(16), ImDrawFlags_RoundCornersLeft);
    ImGui::Indent(px(10));
    widgets::text("Settings", 26, theme::kText, Weight::Bold);
    ImGui::Unindent(px(10));
    widgets::gap(8);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {px(10), px(4)});
    for (int i = 0; i < 6; ++i) {
      if (!page_shown(Page(i), model)) continue;
      // A click on the current page does nothing. Otherwise the page changes, passing whether the
      // navigation cursor is visible.
      if (widgets::nav_item(screens::kPageNames[i], page == Page(i)) && page != Page(i))
        set_page(Page(i), model, GImGui->NavCursorVisible);
    }
    ImGui::PopStyleVar();

    const char* shared = "Settings are shared with the launcher.";
    ImGui::Indent(px(10));
    theme::push_font(Weight::Regular, 12);
    const float note_h = ImGui::CalcTextSize(shared, nullptr, false, ImGui::GetContentRegionAvail().x).y;
    theme::pop_font();
    const float bottom = ImGui::GetCursorPosY() + ImGui::GetContentRegionAvail().y;
    // Pushes the hints and note to the foot of the list: room for the note, 14 px, and two 22 px
    // hint lines plus 8 px. The max keeps them below the page names when space runs out.
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom - note_h - px(14) - (px(8) + 2 * px(22))));
    widgets::key_hint(names.confirm, "Select");
    ImGui::SameLine(0, px(12));
    widgets::key_hint(names.back, "Back");
    const bool pad_nav = from_gamepad();
    widgets::key_hint(pad_nav ? "LB" : "PgUp", "");
    ImGui::SameLine(0, px(2));
    widgets::key_hint(pad_nav ? "RB" : "PgDn", "Page");
    widgets::gap(4);
    widgets::text_wrapped(shared, 12, theme::kMuted, Weight::Regular, 0);
    ImGui::Unindent(px(10));
  }
  ImGui::EndChild();

  // The current page with its title and the Back and Resume pills.
  ImGui::SameLine(0, 0);
  ImGui::BeginChild("##right", {0, 0}, 0, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  {
    ImGui::SetCursorPos({px(36), px(16)});
    // The modulo keeps a stray page value inside the six names.
    widgets::text(screens::kPageNames[int(page) % 6], 26, theme::kText, Weight::Bold);
    const float back_w = std::round(px(32) + text_size("Back", Weight::Regular, 14).x);
    const float resume_w = std::round(px(32) + text_size("Resume", Weight::Bold, 14).x);
    // Centres the 34 px pills on the title line, taken as 26 × 1.3 px high, from 16 px down.
    const float y = (px(26) * 1.3f - px(34)) / 2 + px(16);
    // Right-aligned: a 16 px margin, then Resume, a 10 px gap and Back to its left.
    ImGui::SetCursorPos({ImGui::GetWindowWidth() - px(16) - resume_w - px(10) - back_w, y});
    if (widgets::pill_button("Back", widgets::Kind::Secondary)) go_back(model);
    ImGui::SameLine(0, px(10));
    if (widgets::pill_button("Resume", widgets::Kind::Primary)) set_open(false);

    ImGui::SetCursorPos({0, px(16) + px(26) * 1.3f + px(10)});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {px(24), px(8)});
    // The page takes the window's width less the 220 px list and 8 px, and the remaining height
    // less 12 px.
    ImGui::BeginChild("##page", {size.x - px(220) - px(8), ImGui::GetContentRegionAvail().y - px(12)},
                      ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    // Consumed once, so the page scrolls to the top only in the frame after a page change or
    // opening.
    if (scroll_reset) {
      ImGui::SetScrollY(0);
      scroll_reset = false;
    }
    draw_page(model);
    widgets::gap(8);
    ImGui::EndChild();
  }
  ImGui::EndChild();
  ImGui::End();
}

void Menu::draw_paused(MenuModel& model) {
  ImGuiIO& io = ImGui::GetIO();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled({0, 0}, io.DisplaySize, theme::alpha(theme::kBackground, 0.3f));

  // r is one row's height, s the side padding, and g the gap on each side of the divider before
  // the keys.
  const float r = px(56), s = px(28), g = px(18);
  const KeyGroup pause{screens::pause_keys(model.input), "resumes"};
  const KeyGroup save{{"Y", "Triangle"}, "saves the state"};
  const ImVec2 word = text_size("Paused", Weight::Bold, 24);
  const bool keys = !pause.keys.empty();
  const float pause_w = keys ? pause.width() : 0;
  // The word plus both paddings, and, with pause keys, two gaps, a 1 px divider and the key group.
  // The save hint can widen it.
  float width = 2 * s + word.x + (keys ? 2 * g + 1 + pause_w : 0);
  if (save_hint) width = std::max(width, 2 * s + save.width());
  // With the save hint, two rows less 8 px and 20 px corners; otherwise one row with fully round
  // ends.
  const float height = save_hint ? 2 * r - px(8) : r;
  const float left = std::round((io.DisplaySize.x - width) / 2), top = std::round((io.DisplaySize.y - height) / 2);
  const float right = left + width, bottom = top + height;
  const float radius = save_hint ? px(20) : height / 2;
  list->AddRectFilled({left, top}, {right, bottom}, theme::alpha(theme::kDeep, 0.92f), radius);
  list->AddRect({left, top}, {right, bottom}, theme::kLine, radius, 0, 1.0f);

  draw_text(list, {left + s, top + (r - word.y) / 2}, "Paused", Weight::Bold, 24, theme::kText);
  if (keys) {
    const float x = std::round(left + s + word.x + g);
    list->AddLine({x, top + px(16)}, {x, top + r - px(16)}, theme::kLine, 1.0f);
    pause.draw(list, x + g, top + r / 2);
  }
  if (save_hint) {
    // The divider sits 4 px above the first row's bottom. The save keys are centred between it and
    // the panel's bottom.
    const float y = top + r - px(4);
    list->AddLine({left + s, y}, {right - s, y}, theme::kLine, 1.0f);
    save.draw(list, left + (width - save.width()) / 2, (y + bottom) / 2);
  }
}

void Menu::draw_prompt() {
  ImGuiIO& io = ImGui::GetIO();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled({0, 0}, io.DisplaySize, theme::alpha(theme::kBackground, 0.6f));
  const ImVec2 title = text_size(prompt_title.c_str(), Weight::Bold, 24);
  const ImVec2 detail = text_size(prompt_detail.c_str(), Weight::Regular, 13);
  // Both lines are centred in a box as wide as the wider one, plus 28 px on each side.
  const float w = std::max(title.x, detail.x) + 2 * px(28);
  const float h = px(28) + title.y + px(14) + detail.y + px(28);
  const float left = std::round((io.DisplaySize.x - w) / 2), top = std::round((io.DisplaySize.y - h) / 2);
  list->AddRectFilled({left, top}, {left + w, top + h}, theme::alpha(theme::kDeep, 0.95f), px(16));
  list->AddRect({left, top}, {left + w, top + h}, theme::kLine, px(16), 0, 1.0f);
  draw_text(list, {left + (w - title.x) / 2, top + px(28)}, prompt_title.c_str(), Weight::Bold, 24, theme::kText);
  draw_text(list, {left + (w - detail.x) / 2, top + px(28) + title.y + px(14)}, prompt_detail.c_str(),
            Weight::Regular, 13, theme::kMuted);
}

void Menu::draw_profiler_overlay(MenuModel& model) {
  ImGuiIO& io = ImGui::GetIO();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  // m is the margin from the screen edge, p the padding, step one text line, and h the graph's
  // height.
  const float m = px(14), p = px(12), step = px(18), h = px(38);
  const float w = std::min(io.DisplaySize.x - 2 * m, px(336));
  const std::string key = profiler_key(model, "profile_overlay");
  const std::string hint = key.empty() ? std::string() : key + " hide";
  const screens::OverlayLines lines = screens::overlay_lines(model);
  const bool scene = !lines.scene.empty();
  // Title, figures, counters, GPU and underruns make five lines, plus the scene and the hint when
  // present. The graph adds h plus 6 px on top of these.
  const int n = 5 + (scene ? 1 : 0) + (hint.empty() ? 0 : 1);
  const ImVec2 min(m, m), max(m + w, m + px(6) + 2 * p + step * float(n) + h);
  list->AddRectFilled(min, max, theme::alpha(theme::kDeep, 0.82f), px(10));
  list->AddRect(min, max, theme::alpha(theme::kLine, 0.9f), px(10), 0, 1.0f);

  const float x = m + p;
  float y = m + p;
  draw_text(list, {x, y}, "Performance", Weight::Bold, 14, theme::kText);
  y += step;
  draw_text(list, {x, y}, lines.figures.c_str(), Weight::Regular, 14, theme::kText);
  y += step;

  // The frame-time graph: scaled to two 60 Hz frames or the longest frame.
  const ImVec2 box_min(x, y), box_max(x + w - 2 * p, y + h);
  list->AddRectFilled(box_min, box_max, theme::alpha(IM_COL32(0, 0, 0, 255), 0.35f), px(4));
  // The scale is at least 33.4 ms and grows to the longest frame. With a 50 ms frame, the 16.683
  // ms guide sits a third of the way up.
  float scale = 33.4f;
  for (float t : model.frame_times) scale = std::max(scale, t);
  // Longer frames are clamped to the box top, and 0 ms sits on its bottom.
  auto y_of = [&](float ms) { return box_max.y - h * std::min(ms, scale) / scale; };
  list->AddLine({box_min.x, y_of(16.683f)}, {box_max.x, y_of(16.683f)}, theme::alpha(theme::kSuccess, 0.45f), 1.0f);
  const size_t count = model.frame_times.size();
  // A line needs two points; the samples are spread evenly from the box's left edge to its right.
  if (count >= 2) {
    std::vector<ImVec2> points(count);
    for (size_t i = 0; i < count; ++i)
      points[i] = {box_min.x + (box_max.x - box_min.x) * float(i) / float(count - 1), y_of(model.frame_times[i])};
    // The line changes colour once the 99th percentile passes 20 ms.
    list->AddPolyline(points.data(), int(count), model.p99_ms > 20 ? theme::kPrimary : theme::kAccent, 0, px(1.5f));
  }
  y += px(6) + h;

  draw_text(list, {x, y}, lines.counters.c_str(), Weight::Regular, 14, theme::kMuted);
  y += step;
  draw_text(list, {x, y}, lines.gpu.c_str(), Weight::Regular, 14, theme::kMuted);
  y += step;
  draw_text(list, {x, y}, lines.underruns.c_str(), Weight::Regular, 14,
            model.audio_underruns > 0 ? theme::kPrimary : theme::kMuted);
  y += step;
  if (scene) {
    draw_text(list, {x, y}, lines.scene.c_str(), Weight::Regular, 14, theme::kText);
    y += step;
  }
  if (!hint.empty()) draw_text(list, {x, y}, hint.c_str(), Weight::Regular, 12, theme::kDim);
}

void Menu::page_link(MenuModel& model) {
  if (!model.settings) return;
  Settings& s = *model.settings;
  static const std::vector<std::string> kNumbers = {"Use Machine Value (test menu)", "1", "2", "3", "4"};
  if (model.restart_needed) {
    widgets::info_box("Changes take effect when the game restarts.", false);
    widgets::gap(4);
  }
  // Index 0 is the machine value from the test menu. Out-of-range numbers show on the nearest
  // entry.
  int index = std::clamp(s.cabinet, 0, 4);
  if (widgets::row_choice({"Cabinet number", "Give each Kickwell its own number, 1 to 4.", true}, &index, kNumbers))
    s.cabinet = index;
  take_focus();
  widgets::row_toggle(
      {"Link using LAN", "Automatically links cabinets using copies of Kickwell on your local network.", true},
      &s.lan);

  const screens::LinkStatus status = screens::link_status(model, s.lan);
  widgets::gap(6);
  ImGui::Indent(px(12));
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  theme::push_font(Weight::Regular, 14);
  const float line = ImGui::GetFontSize();
  theme::pop_font();
  // The dot takes the status colour and is centred on the first text line.
  list->AddCircleFilled({at.x + px(5), at.y + line / 2}, px(5), status.colour);
  ImGui::SetCursorScreenPos({at.x + 2 * px(5) + px(8), at.y});
  widgets::text_wrapped(status.text.c_str(), 14, theme::kText, Weight::Regular, 0);
  // Puts x back at the row's start after the text indented past the dot.
  ImGui::SetCursorScreenPos({at.x, ImGui::GetCursorScreenPos().y});
  for (const std::string& peer : model.mismatched_peers) {
    const std::string t = "Kickwell at " + peer + " can't link with this one: run the same version on every cabinet.";
    widgets::text_wrapped(t.c_str(), 14, theme::kMuted, Weight::Regular, 0);
  }
  ImGui::Unindent(px(12));
}

void Menu::page_profiler(MenuModel& model) {
  const screens::ProfilerValues v = screens::profiler_values(model);
  widgets::section("Live performance");
  widgets::row_text({"Frame times", "Recent game frames; busy time excludes idle and renderer waits."},
                    v.frame_times.c_str());
  widgets::row_text({"Drops", "Retraces without a new frame; hitches are frames much longer than the recent median."},
                    v.drops.c_str());
  widgets::row_text({"Computer CPU", "The whole computer's CPU use."}, v.cpu.c_str());
  widgets::row_text({"GPU", "Game textures and pipelines in use; texture memory is an estimate."}, v.gpu.c_str());
  widgets::row_text({"Sound", "An underrun is a gap in the output queue."}, v.sound.c_str());
  if (!v.scene.empty()) widgets::row_text({"Scene"}, v.scene.c_str());
  widgets::gap(6);
  take_focus();
  if (model.toggle_profiler_overlay) {
    const std::string key = profiler_key(model, "profile_overlay");
    std::string help = "Show live information over the game.";
    if (!key.empty()) help += " " + key + " shows and hides it.";
    bool on = model.profiler_overlay;
    // Flipping the switch calls the model's toggle rather than storing on. profiler_overlay is
    // read afresh every frame.
    if (widgets::row_toggle({"Performance overlay", help.c_str(), true}, &on)) model.toggle_profiler_overlay();
  }
}

}  // namespace app
