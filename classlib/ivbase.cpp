/*
 * Gives visual parts their shared base ready-notification id.
 */
#include "ivbase.hpp"

const INotificationId IVBase::readyId = "IVBase::readyId";
