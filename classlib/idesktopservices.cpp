#include "idesktopservices.hpp"

IDesktopServices& IDesktopServices::current()
{
    static IDesktopServices own { Own {} };
    return StandIns<IDesktopServices>::currentOr(own);
}

void IDesktopServices::modalRunStarted(IFrameWindow&) { }
