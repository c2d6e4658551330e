// The survey's reader of the XML property list of the displays.
#include "fuzzsupport.h"

#include "systemsurvey/macdisplaysreader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto adapters = systemsurvey::TMacDisplaysReader::readAdapters(korvane::fuzz::bytes(data, size));
    if (adapters.empty()) {
        __builtin_trap(); // there is always at least the "not found" adapter
    }
    return 0;
}
