/*
 * Loads the plug-in's library and finds its two entry points, and lends standard output to another
 * target for as long as a PluginOutput lives.
 */
#include "hostsim/plugin.h"

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace hostsim {

Plugin::Plugin(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error("dlopen " + path + ": " + dlerror());
    CMDSend_0960 = reinterpret_cast<CMDSendFn>(dlsym(handle_, "CMDSend_0960"));
    DataAnalyse_0960 = reinterpret_cast<AnalyseFn>(dlsym(handle_, "DataAnalyse_0960"));
    if (CMDSend_0960 == nullptr || DataAnalyse_0960 == nullptr) {
        // The destructor does not run when a constructor throws, so the library is closed here.
        dlclose(handle_);
        handle_ = nullptr;
        throw std::runtime_error(path + " does not export CMDSend_0960 and DataAnalyse_0960");
    }
}

Plugin::~Plugin() {
    if (handle_ != nullptr) dlclose(handle_);
}

PluginOutput::PluginOutput(int target) {
    // Text still buffered belongs to the old output and must leave before the switch.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int fd = target;
    if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(fd, STDOUT_FILENO);
    if (target < 0) close(fd);
}

PluginOutput::~PluginOutput() {
    // Flushed before switching back, or the plug-in's buffered text would reach the host's output.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

}  // namespace hostsim
