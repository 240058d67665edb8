#pragma once
// Number text of the list columns: decimal, optionally with the digits
// grouped by threes from the right and the groups separated by one blank
// (twelve thousand three hundred and forty-five is "12 345").
#include <cstdint>
#include <string>

std::string FormatNumber(uint64_t value, bool grouped = true);
