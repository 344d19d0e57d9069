// Only in the preloadable library: configures the device from the environment
// when the library is loaded and writes the flash dump when the program exits.

#include "tools/hidsim/HidSim.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct PreloadSetup {
    PreloadSetup()
    {
        std::string error;
        if (!hidsim::configureFromEnvironment(&error)) {
            std::fprintf(stderr, "zarnohidsim: %s\n", error.c_str());
            std::exit(2);
        }
    }
    ~PreloadSetup()
    {
        if (const char* path = std::getenv("ZARNOSIM_FLASH_DUMP"))
            hidsim::device().writeFlashDump(path);
    }
};

PreloadSetup setup;

} // namespace
