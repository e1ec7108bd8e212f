// The profile a test or benchmark starts the program from: the six entries a
// settings notebook leaves, written into KELVORAN.INI in the working directory.
#pragma once

#include "iprofile.hpp"

#include <string>

struct TestProfile {
    std::string dataPath = "/tmp/PAGES/";
    std::string hardware;
    long sendClass = 3;
    long sendLevel = 15;
    long receiveClass = 2;
    long receiveLevel = 15;
};

inline void writeTestProfile(const TestProfile& p)
{
    IProfile profile("KELVORAN.INI");
    profile.addOrReplaceElementWithKey("Data Path", p.dataPath, "Path");
    profile.addOrReplaceElementWithKey("Send Thread Class", p.sendClass, "Send Thread Parameters");
    profile.addOrReplaceElementWithKey("Send Thread Level", p.sendLevel, "Send Thread Parameters");
    profile.addOrReplaceElementWithKey("Receive Thread Class", p.receiveClass, "Receive Thread Parameters");
    profile.addOrReplaceElementWithKey("Receive Thread Level", p.receiveLevel, "Receive Thread Parameters");
    profile.addOrReplaceElementWithKey("Hardware Instance", p.hardware, "Connections");
}
