#pragma once

#include "systemsurvey/systemsurvey.h"

namespace systemsurvey {

// Reads Qt's screens. Screens belong to the GUI thread: call only from there.
class TMonitorValueRetriever
{
public:
    // One record per screen, in Qt's order.
    static TMonitorInformationVector getAllMonitorsInformation();
    // Fills the record of the screen with that index; an index without a screen
    // leaves the record unchanged.
    static void getMoniorInformation(int screenIndex, TMonitorInformation& information);
};

} // namespace systemsurvey
