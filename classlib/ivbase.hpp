// The base of visual parts: a text form of the part for debugging. Each
// part publishes its own ready notification id ("<Class>::readyId").
#pragma once

#include "inotify.hpp"

class IVBase {
public:
    static const INotificationId readyId; // "IVBase::readyId"
    virtual ~IVBase() = default;
    virtual IString asString() const { return "IVBase"; }
    virtual IString asDebugInfo() const { return asString(); }
};
