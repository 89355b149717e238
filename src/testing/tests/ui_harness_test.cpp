// Vector arithmetic of Dear ImGui, before its header comes in.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "testing/ui_harness.h"

#include <functional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "app/widgets.h"
#include "imgui_internal.h"

namespace {

using app::widgets::Kind;
using testing_support::UiHarness;

// Two buttons of one label, and the same two told apart as the pages do it.
void same_label() {
  app::widgets::big_button("Build the game", Kind::Primary, true, 320);
  app::widgets::big_button("Build the game", Kind::Primary, true, 320);
}
void own_ids() {
  app::widgets::big_button("Build the game", Kind::Primary, true, 320);
  app::widgets::big_button("Build the game##chosen", Kind::Primary, true, 320);
}
// One item that runs its button behaviour twice: no second ItemAdd, so only
// Dear ImGui's count under the mouse sees it.
void twice_hovered() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID id = window->GetID("twice");
  const ImRect r(window->DC.CursorPos, window->DC.CursorPos + ImVec2(200, 40));
  ImGui::ItemSize(r.GetSize());
  ImGui::ItemAdd(r, id);
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(r, id, &hovered, &held);
  ImGui::ButtonBehavior(r, id, &hovered, &held);
}

TEST(UiHarness, ItemsSharingAnIdFailTheTest) {
  const struct {
    const char* name;
    std::function<void()> ui;
    bool hover;  // the conflict shows only under the mouse
  } cases[] = {{"one label twice", same_label, false}, {"button behaviour twice", twice_hovered, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    ui.set_ui(c.ui);
    if (c.hover) {
      ui.step();
      EXPECT_TRUE(ui.id_conflicts().empty());
      ui.mouse_move(ImVec2(20, 20));
      ui.step(2);
      EXPECT_NONFATAL_FAILURE(ui.step(), "Dear ImGui ID conflict");
    } else {
      EXPECT_NONFATAL_FAILURE(ui.step(), "Dear ImGui ID conflict");
    }
    EXPECT_FALSE(ui.id_conflicts().empty());
  }
}

// A check attached to a context that the harness does not run (here the
// harness's, taken over) fails the test the same way.
TEST(UiHarness, AnAttachedCheckFailsTheTestToo) {
  UiHarness ui;
  ui.set_ui(same_label);
  testing_support::IdConflictCheck check;
  check.attach(ui.context());
  EXPECT_NONFATAL_FAILURE(ui.step(), "Dear ImGui ID conflict");
  EXPECT_EQ(check.conflicts().size(), 1u);
  check.detach();
  ui.set_ui(own_ids);
  ui.step();
}

TEST(UiHarness, ASuffixGivesEachItemItsOwnId) {
  UiHarness ui;
  ui.set_ui(own_ids);
  ui.step(2);
  const auto both = ui.items("Build the game");
  ASSERT_EQ(both.size(), 1u);
  const testing_support::UiItem* chosen = ui.item("Build the game##chosen");
  ASSERT_NE(chosen, nullptr);
  EXPECT_NE(chosen->id, both[0]->id);
  ui.hover("Build the game##chosen");
  ui.step(2);
  EXPECT_EQ(ui.hovered_id(), chosen->id);
  EXPECT_TRUE(ui.id_conflicts().empty());
}

}  // namespace
