// The hints feed parser and the choice of the hint to show.
#include "fuzzsupport.h"

#include "shared/randomhints.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<shared::THint> hints = shared::parseHints(korvane::fuzz::bytes(data, size));
    for (shared::THint& hint : hints) {
        hint.overrideLinkColor();
    }
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    (void)shared::selectHintToBeDisplayed(hints, now);
    return 0;
}
