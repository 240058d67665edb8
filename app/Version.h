#pragma once
// The program's own version and the product number it gives the vendor's
// update server.
#include <cstdint>

inline constexpr const char* kProgramVersion = "3.5.0";
inline constexpr uint32_t kProductNumber = 1;
