/*
 * Builds the chain a line test needs in member order: the device supplies the path the line opens,
 * and the host uses plug-in and line.
 */
#include "support/pty_host.h"

#include <utility>

namespace support {

PtyHost::PtyHost(const std::string& plugin_path, serial::Handler handler, const hostsim::HostConfig& config)
    : device_(std::move(handler)), plugin_(plugin_path), line_(serial::open_line(device_.slave_path(), config.line)) {
    restart(config);
}

void PtyHost::restart(const hostsim::HostConfig& config) {
    // The old host is destroyed before its successor starts on the same line.
    host_.reset();
    host_ = std::make_unique<hostsim::Host>(plugin_, line_.get(), config);
}

}  // namespace support
