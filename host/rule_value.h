#pragma once
// One element of the host's rule batch. The plug-in only counts, hands on and destroys these.
#include <string>

struct rule_value {
    std::string signal_id;
    std::string rule;
    std::string value;
    std::string time;
};
