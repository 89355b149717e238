// The item hooks of the test build of Dear ImGui (IMGUI_ENABLE_TEST_ENGINE).
// Dear ImGui calls them for every item while the context's TestEngineHookItems
// is on; they hand each call to the ItemSink stored in the context's
// TestEngine pointer (the UI harness).
#pragma once

#include <cstdint>

struct ImGuiContext;
struct ImGuiLastItemData;
struct ImRect;

namespace testing_support {

class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // An item was added: its identifier and its navigation rectangle. data is
  // the item's own record when an ItemAdd registered it, null when Dear ImGui
  // registered a window or a button behaviour without an item.
  virtual void item_added(ImGuiContext& ctx, uint32_t id, const ImRect& rect, const ImGuiLastItemData* data) = 0;
  // A stock widget told its label and status flags.
  virtual void item_info(ImGuiContext& ctx, uint32_t id, const char* label, int flags) = 0;
};

}  // namespace testing_support
