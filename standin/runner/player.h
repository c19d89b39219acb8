#pragma once
// Plays scenario steps against one device the way the host would, answering the device's
// requests from the simulated power system. Every host call the device makes goes to the report
// as it happens; every step ends with one step-end entry, also when the device throws.
#include <deque>
#include <memory>
#include <string>

#include "host/pmbus_protocol.h"
#include "standin/runner/report.h"
#include "standin/runner/scenario.h"

namespace standin::runner {

class Player {
  public:
    // Starts observing the device's host calls.
    Player(PMBusProtocol& device, Report& report);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play(const Step& step);

  private:
    // A request as the power system received it.
    struct Request {
        unsigned group = 0;
        unsigned command = 0;
        int info = -1;           // -1: no info byte
        bool wellFormed = true;  // false: data the power system cannot read as one info byte
        std::string text;        // for error lines
    };

    void observe(const standin::HostCall& call);

    void run(const InitSettingStep& step, StepEnd& end);
    void run(const CycleStep& step, StepEnd& end);
    void run(const RefreshStep& step, StepEnd& end);
    void run(const ReplyStep& step, StepEnd& end);
    void run(const IoctlStep& step, StepEnd& end);
    void run(const SetJsonStep& step, StepEnd& end);
    void run(const LoadFromCacheStep& step, StepEnd& end);
    void run(const GetValueStep& step, StepEnd& end);
    void run(const BaoStep& step, StepEnd& end);
    void run(const HostMapsStep& step, StepEnd& end);
    void run(const RulesStep& step, StepEnd& end);
    void run(const FailStep& step, StepEnd& end);

    // Points the device's reply_ at a fresh reply holding `info` with length field `length`.
    void deliver(const Bytes& info, unsigned length);

    PMBusProtocol& device_;
    Report& report_;
    std::unique_ptr<PMBusReply> reply_;
    std::deque<Request> pending_;  // requests the power system has not answered yet
};

}  // namespace standin::runner
