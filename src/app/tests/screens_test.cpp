// The in-game screens in the headless harness: the card, the settings view's
// page keys, the screens shown while the menu is closed, and the texts of the
// Linked cabinets and Performance pages.
#include "app/screens.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/menu.h"
#include "app/settings.h"
#include "app/theme.h"
#include "input/host_input.h"
#include "os/text.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"

namespace app {
namespace {

using testing_support::UiHarness;
using Page = Menu::Page;

// Every fixture's harness is built from these options: `window` is cleared and every other option
// keeps its default.
UiHarness::Options own_windows() {
  UiHarness::Options o;
  o.window = false;
  return o;
}

// Every vertex colour of the last frame's draw data.
std::set<uint32_t> drawn_colours() {
  // Tests compare these with exact packed colours from the theme. A colour counts if any vertex of
  // any command list carries it, however small the shape.
  std::set<uint32_t> out;
  ImDrawData* data = ImGui::GetDrawData();
  // ImGui returns null here until a frame's draw data is valid. The empty set then makes every
  // colour count zero instead of crashing.
  if (!data) return out;
  for (ImDrawList* list : data->CmdLists)
    for (const ImDrawVert& v : list->VtxBuffer) out.insert(v.col);
  return out;
}

// Each test starts from a model with a title, the settings record, host input with the players'
// control set, the Link page on and a profiler toggle that counts its calls in `toggles`. CPU is
// -1, which the text tests show reads as unavailable. The harness draws `menu.draw_screens(model)`
// every frame. Members are built in declaration order, so `dir` exists before SetUp builds a path
// inside it.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    host.set_control_set(input::HostInput::Players);
    host.load(os::utf8(dir / "controls_gr4.toml"));
    model.title = "Kickwell";
    model.settings = &settings;
    model.input = &host;
    model.link_page = true;
    model.toggle_profiler_overlay = [this] { ++toggles; };
    model.cpu_percent = -1;
    // The callback captures `this`, so each frame draws the fixture's current menu and model, and
    // tests can change either between steps.
    ui.set_ui([this] { menu.draw_screens(model); });
  }
  // Opens the menu on the settings view, which is view 1 (the card is view 0, as Back and Escape
  // show), at page `p`. It then steps two frames so the page's items exist before a test looks
  // them up.
  void open_settings(Page p) {
    menu.set_open(true);
    menu.view = 1;
    menu.page = p;
    ui.step(2);
  }
  // Returns the first item with this label whose window name does not contain `window`, or null.
  // It tells the confirmation popup's "Test menu" from the card's button of the same label.
  const testing_support::UiItem* outside(const char* label, const char* window) {
    for (const testing_support::UiItem* i : ui.items(label))
      if (i->window.find(window) == std::string::npos) return i;
    return nullptr;
  }

  testing_support::TempDir dir{"kw-screens"};
  Menu menu;
  Settings settings;
  input::HostInput host;
  MenuModel model;
  int toggles = 0;
  // Declared last, so it is built after the menu, settings and model its callback uses, and
  // destroyed before them.
  UiHarness ui{own_windows()};
};

// Controls is shown only with `model.input`, Link only with `model.link_page`, and Performance
// only with a profiler toggle. Page Down from Game must visit the shown pages in order and come
// back to Game. With none of the three it goes Video, Sound, Game.
TEST_F(Screens, PageKeysCycleOverTheShownPages) {
  const struct {
    const char* name;
    bool input, link, profiler;
    std::vector<Page> forward;  // from Game, Page Down after Page Down
  } cases[] = {
      {"all", true, true, true,
       {Page::Video, Page::Sound, Page::Controls, Page::Link, Page::Profiler, Page::Game}},
      {"no host input", false, true, true, {Page::Video, Page::Sound, Page::Link, Page::Profiler, Page::Game}},
      {"four pages", true, false, false, {Page::Video, Page::Sound, Page::Controls, Page::Game}},
      {"no input, link or profiler", false, false, false, {Page::Video, Page::Sound, Page::Game}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These are set before the menu opens, so the settings view's first frames already see this
    // case's set of pages.
    model.input = c.input ? &host : nullptr;
    model.link_page = c.link;
    model.toggle_profiler_overlay = c.profiler ? std::function<void()>([] {}) : nullptr;
    open_settings(Page::Game);
    for (Page want : c.forward) {
      ui.tap(ImGuiKey_PageDown);
      EXPECT_EQ(menu.page, want);
    }
    // Page Up from Game wraps to the last shown page, and back again.
    ui.tap(ImGuiKey_PageUp);
    // `forward` always ends with Game, so the entry before it is the last shown page. For "four
    // pages" that is Controls.
    EXPECT_EQ(menu.page, c.forward[c.forward.size() - 2]);
    ui.tap(ImGuiKey_PageDown);
    EXPECT_EQ(menu.page, Page::Game);
    // Closed so that the next case reopens the menu with its own pages.
    menu.set_open(false);
  }
}

// A pending confirmation (`confirm` 1) swallows both page keys, so the page stays Sound. Escape
// answers it without closing the menu or leaving the settings view. A frame later Page Down works
// again and moves Sound to Controls.
TEST_F(Screens, PendingConfirmationBlocksThePageKeysUntilAnswered) {
  open_settings(Page::Sound);
  menu.confirm = 1;
  ui.step(2);
  ui.tap(ImGuiKey_PageDown);
  ui.tap(ImGuiKey_PageUp);
  EXPECT_EQ(menu.page, Page::Sound);
  EXPECT_TRUE(ui.popup_open());
  EXPECT_FALSE(menu.popup_open);  // the confirmation is not a list: Escape answers it
  ui.tap(ImGuiKey_Escape);
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_TRUE(menu.open);
  EXPECT_EQ(menu.view, 1u);
  ui.step();
  ui.tap(ImGuiKey_PageDown);
  EXPECT_EQ(menu.page, Page::Controls);
}

// Resume and Quit are on the card from the start, and "Test menu" appears only once `on_test_menu`
// is set. Clicking the card's "Test menu" sets `confirm` to 2 and shows a popup with its own
// button. That button runs the callback once, leaves Quit's callback unrun and clears `confirm`.
// Settings switches to view 1, whose page list has id ##pages. Back returns to view 0 with the
// menu still open, and Resume closes it.
TEST_F(Screens, CardButtons) {
  int test_menu = 0, quit = 0;
  model.on_quit = [&] { ++quit; };
  menu.set_open(true);
  ui.step(2);
  EXPECT_NE(ui.item("Resume"), nullptr);
  EXPECT_NE(ui.item("Quit"), nullptr);
  EXPECT_EQ(ui.item("Test menu"), nullptr);  // no callback, no button

  model.on_test_menu = [&] { ++test_menu; };
  ui.step(3);  // the card grows and centres again
  ASSERT_TRUE(ui.click("Test menu"));
  EXPECT_EQ(menu.confirm, 2);
  ui.step(2);
  // The popup's own "Test menu" runs the callback.
  const testing_support::UiItem* act = outside("Test menu", "##card");
  ASSERT_NE(act, nullptr);
  // Clicked by position because two items share the label, and a click by label could land on the
  // card's button.
  ui.click_at(act->centre());
  EXPECT_EQ(test_menu, 1);
  EXPECT_EQ(quit, 0);
  EXPECT_EQ(menu.confirm, 0);

  ui.step();
  ASSERT_TRUE(ui.click("Settings"));
  EXPECT_EQ(menu.view, 1u);
  ui.step(2);
  EXPECT_NE(ui.item("##pages"), nullptr);
  ASSERT_TRUE(ui.click("Back"));
  EXPECT_EQ(menu.view, 0u);
  EXPECT_TRUE(menu.open);
  ui.step(2);
  ASSERT_TRUE(ui.click("Resume"));
  EXPECT_FALSE(menu.open);
  ui.step();
  // One frame after Resume the card is no longer drawn at all.
  EXPECT_EQ(ui.item("Resume"), nullptr);
}

// Escape unwinds one level per press. First it closes an open list on the Link page, which
// `menu.popup_open` tracks alongside ImGui's own popup state. Next it takes the settings view back
// to the card, and last it closes the menu.
TEST_F(Screens, EscapeClosesAnOpenListFirstThenStepsBack) {
  open_settings(Page::Link);
  ASSERT_TRUE(ui.click("Cabinet number"));
  ui.step();
  ASSERT_TRUE(ui.popup_open());
  EXPECT_TRUE(menu.popup_open);
  ui.tap(ImGuiKey_Escape);
  EXPECT_TRUE(menu.open);
  EXPECT_EQ(menu.view, 1u);
  ui.step();
  // The list is gone only on the frame after Escape, so the next Escape is the one that leaves the
  // settings view.
  EXPECT_FALSE(ui.popup_open());
  ui.tap(ImGuiKey_Escape);
  EXPECT_EQ(menu.view, 0u);
  EXPECT_TRUE(menu.open);
  ui.tap(ImGuiKey_Escape);
  EXPECT_FALSE(menu.open);
}

TEST_F(Screens, ClosedMenuShowsWhatTheGameSet) {
  const uint32_t paused_dim = theme::alpha(theme::kBackground, 0.3f);
  const uint32_t prompt_dim = theme::alpha(theme::kBackground, 0.6f);
  const uint32_t scrim = theme::alpha(theme::kBackground, 0.45f);
  const struct {
    const char* name;
    bool open, paused;
    const char* prompt;
    bool want_paused, want_prompt;
  } cases[] = {
      {"nothing", false, false, "", false, false},
      {"paused", false, true, "", true, false},
      {"prompt over paused", false, true, "Insert coin", false, true},
      {"prompt alone", false, false, "Insert coin", false, true},
      {"menu open", true, true, "Insert coin", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    menu.set_open(c.open);
    menu.paused = c.paused;
    // An empty prompt title means no prompt. `prompt_detail` alone draws nothing, as the "nothing"
    // and "paused" rows show.
    menu.prompt_title = c.prompt;
    menu.prompt_detail = "Press Start";
    ui.set_frame_time(0.2f);  // the menu's fade is over after one frame
    ui.step(2);
    std::set<uint32_t> colours = drawn_colours();
    EXPECT_EQ(colours.count(paused_dim), c.want_paused ? 1u : 0u);
    EXPECT_EQ(colours.count(prompt_dim), c.want_prompt ? 1u : 0u);
    // The scrim is expected exactly in the case that opens the menu.
    EXPECT_EQ(colours.count(scrim), c.open ? 1u : 0u);
  }
}

// With the overlay on, the reference line (success colour at 0.45 alpha) is drawn in every case,
// even with no frame times. The curve needs two or more times. With p99 10 it is drawn in kAccent.
// In the last row, a 90 ms spike with p99 25 draws it in kPrimary and leaves no kAccent vertex.
TEST_F(Screens, OverlayGraphDrawsACurveFromTwoFrameTimes) {
  menu.overlay = true;
  const uint32_t reference = theme::alpha(theme::kSuccess, 0.45f);
  const struct {
    std::vector<float> times;
    float p99;
    bool accent, primary;
  } cases[] = {
      {{}, 10, false, false},
      {{16.7f}, 10, false, false},
      {{16.7f, 18.0f}, 10, true, false},
      {{16.7f, 90.0f, 16.6f}, 25, false, true},  // a late p99 turns the curve yellow
  };
  for (const auto& c : cases) {
    // The trace names each case by its number of frame times, since the rows have no names.
    SCOPED_TRACE(c.times.size());
    model.frame_times = c.times;
    model.p99_ms = c.p99;
    ui.step();
    std::set<uint32_t> colours = drawn_colours();
    EXPECT_EQ(colours.count(reference), 1u);
    EXPECT_EQ(colours.count(theme::kAccent), c.accent ? 1u : 0u);
    EXPECT_EQ(colours.count(theme::kPrimary), c.primary ? 1u : 0u);
  }
}

// profiler_values gives the Performance page's texts and overlay_lines the overlay's. Times keep
// one decimal (59.94 → 59.9, 16.68 → 16.7, 4.25 → 4.2). CPU and texture megabytes are whole
// numbers (42.4 → 42%, 96.4 → 96 MB), and 64-bit counters print every digit.
TEST(ScreenTexts, PerformanceFiguresAndCounters) {
  MenuModel m;
  m.fps = 59.94f;
  m.frame_ms = 16.68f;
  m.busy_ms = 4.25f;
  m.p99_ms = 17.5f;
  m.drops = 3;
  m.hitches = UINT64_MAX;  // every digit of a 64-bit counter, on every C runtime
  m.cpu_percent = 42.4f;
  m.textures = 812;
  m.texture_mb = 96.4;
  m.pipelines = 37;
  m.audio_queued_ms = 40;
  // Above 32 bits, so a counter cut to 32 bits would print a different number.
  m.audio_underruns = 5000000000ull;

  screens::ProfilerValues v = screens::profiler_values(m);
  EXPECT_EQ(v.frame_times, "59.9 fps \xC2\xB7 game 16.7 ms \xC2\xB7 busy 4.2 ms \xC2\xB7 p99 17.5 ms");
  EXPECT_EQ(v.drops, "3 drops \xC2\xB7 18446744073709551615 hitches");
  EXPECT_EQ(v.cpu, "42%");
  EXPECT_EQ(v.gpu, "812 textures, 96 MB \xC2\xB7 37 pipelines");
  EXPECT_EQ(v.sound, "40 ms queued \xC2\xB7 5000000000 underruns");
  // With no scene set, both scene texts are empty.
  EXPECT_EQ(v.scene, "");

  screens::OverlayLines l = screens::overlay_lines(m);
  EXPECT_EQ(l.figures, "59.9 fps \xC2\xB7 frame 16.7 ms \xC2\xB7 busy 4.2 \xC2\xB7 p99 17.5");
  EXPECT_EQ(l.counters, "Drops 3 \xC2\xB7 hitches 18446744073709551615 \xC2\xB7 CPU 42%");
  EXPECT_EQ(l.gpu, "812 textures (96 MB) \xC2\xB7 37 pipelines \xC2\xB7 audio 40 ms");
  EXPECT_EQ(l.underruns, "5000000000 audio underruns");
  EXPECT_EQ(l.scene, "");

  // No CPU figure, no frame rate yet, and a scene.
  m.cpu_percent = -1;
  m.fps = 0;
  m.hitches = 2;
  m.scene = "Match";
  m.scene_detail = "second half";
  v = screens::profiler_values(m);
  EXPECT_EQ(v.cpu, "unavailable");
  EXPECT_EQ(v.scene, "Match \xC2\xB7 second half");
  l = screens::overlay_lines(m);
  // Without a frame rate the overlay leaves the fps figure out and gives the other figures their
  // "ms" units, which the line above printed without them. The counters also lose the CPU part
  // when CPU is unavailable.
  EXPECT_EQ(l.figures, "frame 16.7 ms \xC2\xB7 busy 4.2 ms \xC2\xB7 p99 17.5 ms");
  EXPECT_EQ(l.counters, "Drops 3 \xC2\xB7 hitches 2");
  EXPECT_EQ(l.scene, "Match \xC2\xB7 second half");
  m.scene_detail.clear();
  // Without a detail the scene is the name alone, with no separator.
  EXPECT_EQ(screens::overlay_lines(m).scene, "Match");
  // Zero CPU is a figure, not unavailable.
  m.cpu_percent = 0;
  EXPECT_EQ(screens::profiler_values(m).cpu, "0%");
}

// The rows follow the order of precedence. An inactive link or cabinet number 0 gives "Not
// linked." whatever else is set. Next come a non-empty link_error, shown as it stands, then a
// taken number, then linked cabinets, then found ones, then the "looking" text, whose wording
// alone depends on the `lan` argument. Lists print in ascending order, so linked {4, 1} reads "1,
// 4", and any linked cabinet hides the found ones.
TEST(ScreenTexts, LinkStatusTakesTheFirstConditionThatApplies) {
  struct Case {
    const char* name;
    bool active;
    int number;
    const char* error;
    bool taken;
    std::vector<int> found, linked;
    bool lan;
    const char* text;
    theme::Colour colour;
  };
  const Case cases[] = {
      {"inactive", false, 2, "bad", true, {1}, {3}, false, "Not linked.", theme::kDim},
      {"no number", true, 0, "bad", false, {}, {}, false, "Not linked.", theme::kDim},
      {"error", true, 2, "Port 7000 is in use.", true, {}, {1}, false, "Port 7000 is in use.", theme::kDanger},
      {"taken", true, 2, "", true, {}, {1}, false,
       "Another cabinet is also number 2: give each one its own number.", theme::kDanger},
      {"linked", true, 2, "", false, {1, 3, 4}, {4, 1}, false, "This is cabinet 2, linked with 1, 4.",
       theme::kSuccess},
      {"found", true, 3, "", false, {4, 1}, {}, true, "This is cabinet 3. Found 1, 4, linking...", theme::kAccent},
      {"alone", true, 1, "", false, {}, {}, false, "This is cabinet 1, looking for other cabinets on this computer.",
       theme::kAccent},
      {"alone on LAN", true, 4, "", false, {}, {}, true,
       "This is cabinet 4, looking for other cabinets on this computer and the local network.", theme::kAccent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuModel m;
    m.link_active = c.active;
    m.cabinet_number = c.number;
    m.link_error = c.error;
    m.number_taken = c.taken;
    // Both maps are indexed by cabinet number.
    for (int n : c.found) m.cabinet_found[n] = true;
    for (int n : c.linked) m.cabinet_linked[n] = true;
    screens::LinkStatus s = screens::link_status(m, c.lan);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.colour, c.colour);
  }
}

// A cabinet of 9 stays 9 until the field is changed. Left from the shown 4 stores 3, and two Right
// presses go 3 → 4 → 0. "Link using LAN" is a switch that sets settings.lan.
TEST_F(Screens, LinkPageStoresTheNumberAndTheSwitch) {
  settings.cabinet = 9;  // out of range: shown as 4, kept until changed
  open_settings(Page::Link);
  ASSERT_NE(ui.item("Cabinet number"), nullptr);
  // The arrow keys only act on the focused field, so navigation must reach it first.
  ASSERT_TRUE(ui.nav_to("Cabinet number"));
  EXPECT_EQ(settings.cabinet, 9);
  ui.tap(ImGuiKey_LeftArrow);
  EXPECT_EQ(settings.cabinet, 3);
  ui.tap(ImGuiKey_RightArrow);
  ui.tap(ImGuiKey_RightArrow);
  EXPECT_EQ(settings.cabinet, 0);  // wraps to the machine's own value
  EXPECT_FALSE(settings.lan);
  ASSERT_TRUE(ui.click("Link using LAN"));
  EXPECT_TRUE(settings.lan);
}

// The "Performance overlay" switch only calls the model's toggle (toggles becomes 1) and does not
// set model.profiler_overlay itself. The Scene row appears once model.scene is non-empty. Clearing
// the toggle removes the switch on the next frame.
TEST_F(Screens, PerformancePageSwitchAsksTheGame) {
  open_settings(Page::Profiler);
  EXPECT_NE(ui.item("Computer CPU"), nullptr);
  EXPECT_EQ(ui.item("Scene"), nullptr);
  ASSERT_TRUE(ui.click("Performance overlay"));
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(model.profiler_overlay);  // the game's flag, not the page's
  model.scene = "Title";
  model.toggle_profiler_overlay = nullptr;  // the page is gone from the cycle and the switch with it
  ui.step();
  EXPECT_NE(ui.item("Scene"), nullptr);
  EXPECT_EQ(ui.item("Performance overlay"), nullptr);
}

}  // namespace
}  // namespace app
