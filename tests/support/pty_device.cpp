/*
 * Runs the serving loop on its own thread, which shares the stop flag and the lock with the test.
 */
#include "support/pty_device.h"

#include <utility>

namespace support {

PtyDevice::PtyDevice(serial::Handler handler) : pty_(serial::open_pty()) {
    thread_ = std::thread([this, handler = std::move(handler)] { serial::serve(pty_.master.get(), handler, stop_, &lock_); });
}

PtyDevice::~PtyDevice() { stop(); }

void PtyDevice::stop() {
    stop_ = true;
    // The check lets the destructor call stop() again after a test already has.
    if (thread_.joinable()) thread_.join();
}

}  // namespace support
