#pragma once
// Number text of the lists: an unsigned value in decimal, optionally with its
// digits grouped by threes from the right, the groups separated by one blank
// (12345 is written "12 345").
#include <cstdint>
#include <string>

std::string FormatNumberText(uint32_t value, bool groupDigits = true);
