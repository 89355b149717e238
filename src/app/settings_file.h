// The settings file (settings_gr4.toml): a lenient reader that never fails on
// a value, a writer by hand in a fixed key order with comment lines, and the
// one-setting editor behind the game's --set option.
#pragma once

#include <string>
#include <string_view>

#include "app/settings.h"

namespace app {

// Reads the file into the record. A file that cannot be opened is no error:
// true and nothing changed. One that opens but is no regular file (a FIFO, a
// device, a folder), or is too large to read, is false with "cannot read PATH"
// and nothing changed. Otherwise as read_settings with the path as source.
bool load_settings(const std::string& path, Settings* settings, std::string* error = nullptr);

// Parses the text into the record. False only on a TOML syntax error, and then
// the record is untouched and error gets "SOURCE: line N: DESCRIPTION".
// Otherwise true; error gets the problems ("SOURCE: first; second"), or empty.
bool read_settings(std::string_view text, std::string_view source, Settings* settings,
                   std::string* error = nullptr);

// The whole file text; every key of the parts written, always valid TOML.
std::string settings_text(const Settings& settings, const SettingsParts& parts = {});

// Writes settings_text atomically.
bool save_settings(const std::string& path, const Settings& settings, std::string* error = nullptr,
                   const SettingsParts& parts = {});

// Changes one setting from "KEY=VALUE" (KEY may be "SECTION.KEY"). On failure
// the record is unchanged and error says why.
bool set_setting(std::string_view argument, Settings* settings, std::string* error);

}  // namespace app
