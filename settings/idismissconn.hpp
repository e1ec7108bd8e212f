// The connection of an information window's one button: a click ends the
// window's modal run with result 0.
#pragma once

#include "iframe.hpp"
#include "iguardedconn.hpp"

class IDismissConn : public IGuardedConn<IFrameWindow> {
protected:
    void run(IFrameWindow& target) override { target.dismiss(0); }
};
