// The shared library loaded by path and driven by hostsim's host over a pseudo-terminal whose
// device side a thread serves (pty_device.h): the fixture of the tests that drive a line.
#pragma once

#include <memory>
#include <string>

#include "hostsim/host.h"
#include "hostsim/plugin.h"
#include "serial/serial_line.h"
#include "support/pty_device.h"

namespace support {

class PtyHost {
public:
    // The line is opened with config.line, as hostsim opens it.
    PtyHost(const std::string& plugin_path, serial::Handler handler, const hostsim::HostConfig& config);
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    hostsim::Host& host() { return *host_; }
    PtyDevice& device() { return device_; }
    hostsim::Plugin& plugin() { return plugin_; }
    int line() const { return line_.get(); }
    // A host of other settings on the same line and plug-in, in place of the one before.
    void restart(const hostsim::HostConfig& config);

private:
    PtyDevice device_;
    hostsim::Plugin plugin_;
    serial::Fd line_;
    std::unique_ptr<hostsim::Host> host_;
};

}  // namespace support
