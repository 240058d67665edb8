#pragma once
// The program's title as the window caption, the tray tip and the crash
// report show it.
inline constexpr const char* kAppTitle = "Larkspur Portable 3.5";
inline constexpr const char* kAppName = "Larkspur";
inline constexpr const char* kAppVersion = "3.5.0";
