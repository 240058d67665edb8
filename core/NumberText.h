#pragma once
// Number text of the list columns: an unsigned value in decimal, optionally
// with its digits grouped by threes from the right and the groups separated
// by one blank (12345 is written "12 345").
#include <cstdint>
#include <string>

std::string FormatNumberText(uint64_t value, bool grouped = true);
