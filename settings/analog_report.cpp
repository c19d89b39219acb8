#include "settings/analog_report.h"

#include <ctime>

namespace kolvu_settings {

namespace {

bool absoluteDue(const HVKVDevice::BAOSetting& e, float value) {
    if (!e.abs_enabled) return false;
    const float above = e.last_value + e.abs_delta;
    const float below = e.last_value - e.abs_delta;
    return above < value || below > value;
}

// Each step of the bounds is rounded to a float before the next.
bool percentDue(const HVKVDevice::BAOSetting& e, float value) {
    if (!e.pct_enabled) return false;
    float above = e.pct_delta + 100.0f;
    above = above * e.last_value;
    above = above / 100.0f;
    float below = 100.0f - e.pct_delta;
    below = below * e.last_value;
    below = below / 100.0f;
    return above < value || below > value;
}

// In double precision: a float holds today's clock only in steps of 128 s, which would make a
// one-minute period fire anywhere between a second and two minutes after the last report.
bool periodDue(const HVKVDevice::BAOSetting& e) {
    if (!e.period_enabled) return false;
    const double now = static_cast<double>(std::time(nullptr));
    const double limit =
        static_cast<double>(e.last_report_time) + static_cast<double>(e.period_minutes) * 60.0;
    return now > limit;
}

}  // namespace

bool checkAnalogReport(std::map<std::string, HVKVDevice::BAOSetting>& settings,
                       const std::string& templateId, const std::string& signalId, float value,
                       HVKVDevice& host) {
    auto found = settings.find(signalId);
    if (found == settings.end()) {
        const auto templateEntry = settings.find(templateId);
        if (templateEntry == settings.end()) return false;
        // The signal keeps a copy of its own: later changes to the template do not reach it.
        found = settings.emplace(signalId, templateEntry->second).first;
    }
    HVKVDevice::BAOSetting& e = found->second;
    if (!absoluteDue(e, value) && !percentDue(e, value) && !periodDue(e)) return false;

    // Recorded before the host call: a report that fails in the host still counts as made.
    e.last_value = value;
    e.last_report_time = static_cast<std::uint32_t>(std::time(nullptr));
    host.CheckAOReport(signalId, value);
    return true;
}

}  // namespace kolvu_settings
