// Compiled into the test variant of Dear ImGui only.
#include "testing/imgui_hooks.h"

#include <cstdarg>

#include "imgui.h"
#include "imgui_internal.h"

using testing_support::ItemSink;

// Forwards only when the context carries a TestEngine pointer, which is taken to be an ItemSink.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* data) {
  if (ctx && ctx->TestEngine) static_cast<ItemSink*>(ctx->TestEngine)->item_added(*ctx, id, bb, data);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
  // Status flags are passed as a plain int, as ItemSink takes them.
  if (ctx && ctx->TestEngine) static_cast<ItemSink*>(ctx->TestEngine)->item_info(*ctx, id, label, int(flags));
}

// Log messages from Dear ImGui are dropped.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

// No debug labels are supplied.
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
