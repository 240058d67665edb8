#pragma once
// Text of a system error code (errno values on this platform).
#include <cstdint>
#include <string>

std::string FormatSystemError(uint32_t code);
