#pragma once
// Test support: forgets the services' process-wide state (and, with ResetServicesState, the
// layers' below). The shipped program starts once per process and never includes this header;
// each function is defined beside the state it forgets.

#include "toolkit/testing/Reset.h"

namespace pel::testing {

// Ad: forgets the provider and the gate override.
void ResetAd();
// Analytics: forgets the adapter and the fetch state; callbacks of an earlier adapter change
// nothing afterwards.
void ResetAnalytics();
// LocalPush: drops the subscription to the scheduling event.
void ResetLocalPush();
// MobileNotification: clears the event's handlers and the scheduled flag, destroys the
// component's object.
void ResetMobileNotification();

// Every reset of the services and of the layers below them.
inline void ResetServicesState() {
    ResetLocalPush();
    ResetMobileNotification();
    ResetAd();
    ResetAnalytics();
    ResetToolkitState();
}

}  // namespace pel::testing
