#pragma once
// The per-device state of the stand-in host, behind HVKVDevice's one opaque member.
#include "standin/host_call_log.h"

struct HostStandIn {
    standin::HostCallLog log;
};
