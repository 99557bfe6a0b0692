// A device on a pseudo-terminal for the tests that drive the plug-in over a line: a thread
// serves the master side with the handler's replies (serial::serve) until the device is stopped
// or destroyed; the host opens slave_path().
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "serial/serial_line.h"

namespace support {

class PtyDevice {
public:
    explicit PtyDevice(serial::Handler handler);
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    const std::string& slave_path() const { return pty_.slave_path; }
    // Held around every handler call: take it to change what the handler answers with.
    std::mutex& lock() { return lock_; }
    void stop();

private:
    serial::Pty pty_;
    std::mutex lock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace support
