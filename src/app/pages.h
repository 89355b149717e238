// How the settings pages show a stored setting as a row's entry or slider
// value, and what they store back when the user changes the row. Stored
// values out of range show on the nearest entry and are only written back
// once the row is changed.
#pragma once

#include <cstdint>
#include <string>

namespace app::pages {

int time_limits_index(uint8_t time_limits);  // 0 "Original" (1), 1 "Off" (0)
uint8_t time_limits_value(int index);

int com_level_index(int com_level);  // 0 "Auto", 1..5 levels 0..4
int com_level_value(int index);

int anisotropy_index(unsigned anisotropy);  // "Off (Original)", 2x, 4x, 8x, 16x
unsigned anisotropy_value(int index);

int match_length_index(int match_length);  // Original, 1.5x, 2x, 3x
int match_length_value(int index);

int marker_size_index(int marker_size);  // 100%, 75%, 50%, 25%
int marker_size_value(int index);

int aspect_index(uint8_t aspect_ratio);
uint8_t aspect_value(int index);

int resolution_index(unsigned internal_resolution);

float camera_distance_slider(int camera_distance);  // 1.00 .. 2.00
int camera_distance_value(float slider);            // 100 .. 200 in steps of 5

int volume_value(float slider);

// The Resolution list's first entry.
std::string auto_resolution_label(unsigned auto_resolution_limit);

// The controls file's folder, absolute and normalised, with the platform's own
// separators; created when missing. False when it cannot be made absolute.
bool controls_folder(const std::string& controls_path, std::string* folder);

// Whole-number rounding with halves away from zero.
int round_half_away(double v);

}  // namespace app::pages
