#pragma once
#include <string>
#include <vector>

// The load-game road's timing marks. Nothing is recorded: the marks only say where timing would go.
class XKBenchMarker {
public:
    static XKBenchMarker& sharedInstance();
    void startBenchmarking() {}
    void benchMark(const std::string& /*text*/) {}
    void stopBenchmarking() {}
    const std::vector<std::string>& marks() const { return marks_; }
    double startTime() const { return startTime_; }
    const std::string& name() const { return name_; }

private:
    std::vector<std::string> marks_;
    double startTime_ = 0;
    std::string name_;
};
