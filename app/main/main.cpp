// Until the main window lands, the program tells what the build holds.
#include <cstdio>

#include "core/QuillIpMap.h"

int main() {
    std::puts("Larkspur 3.5: the engines are built; the main window is on its way.");
    CQuillIpMap map;
    if (map.Refresh() == 0) std::printf("This machine has %zu IPv4 addresses.\n", map.Rows().size());
    return 0;
}
