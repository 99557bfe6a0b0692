// The plug-in as the host sees it: a shared library loaded by path, its exports looked up by
// name. Only the public header's types are shared with it; nothing of its code is linked in.
#pragma once

#include <string>
#include <vector>

#include "Lithium_Battey.h"

namespace hostsim {

class Plugin {
public:
    using CMDSendFn = int (*)(int, DeviceBlock*, PortBuffers*);
    using AnalyseFn = int (*)(DeviceBlock*, PortBuffers*, SerialSettings*, char*);

    // dlopen(path) and dlsym of the two exchange entries; throws std::runtime_error with the
    // loader's message when either is missing.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }

    CMDSendFn CMDSend_0960 = nullptr;
    AnalyseFn DataAnalyse_0960 = nullptr;

private:
    void* handle_ = nullptr;
    std::string path_;
};

// While alive, the process's standard output (fd 1) goes to target: the plug-in's printf
// diagnostics land there, apart from the host's view (and the view, under --get, apart from the
// answers). target -1 discards them.
class PluginOutput {
public:
    explicit PluginOutput(int target);
    ~PluginOutput();
    PluginOutput(const PluginOutput&) = delete;
    PluginOutput& operator=(const PluginOutput&) = delete;

    int saved() const { return saved_; }  // the standard output from before

private:
    int saved_ = -1;
};

}  // namespace hostsim
