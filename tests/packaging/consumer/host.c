/* A host as an integrator writes one: it builds against the installed header and loads the
 * installed plug-in by the path its build was given (PLUGIN_PATH), then calls a few exports
 * that need no device. Exit status 0 when all of them answer as the header documents. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Lithium_Battey.h"

#if LITHIUM_BATTEY_VERSION_NUMBER < 100
#error "the header's version is missing"
#endif

int main(void) {
    void* lib = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen %s: %s\n", PLUGIN_PATH, dlerror());
        return 1;
    }
    int (*check_send_out)(DeviceBlock*) = (int (*)(DeviceBlock*))dlsym(lib, "Check_Send_Out");
    int (*cmd_send_set)(int, int) = (int (*)(int, int))dlsym(lib, "CMD_Send_Set");
    int (*cmd_send)(int, DeviceBlock*, PortBuffers*) = (int (*)(int, DeviceBlock*, PortBuffers*))dlsym(lib, "CMDSend_0960");
    if (check_send_out == NULL || cmd_send_set == NULL || cmd_send == NULL) {
        fprintf(stderr, "missing exports in %s\n", PLUGIN_PATH);
        return 1;
    }
    DeviceBlock* block = calloc(1, sizeof *block); /* the records start zero-filled */
    PortBuffers* port = calloc(1, sizeof *port);
    if (block == NULL || port == NULL) return 1;
    block->deviceCode = 101;
    int failures = 0;
    if (check_send_out(block) != 1) ++failures;
    if (cmd_send_set(1, 0x404200) != 0x01404200) ++failures;
    if (cmd_send(3, block, port) != 0 || port->transmitLength != 0) ++failures; /* mode 3: nothing */
    printf("host: %s, Lithium_Battey %s, %d failure(s)\n", PLUGIN_PATH, LITHIUM_BATTEY_VERSION, failures);
    free(block);
    free(port);
    dlclose(lib);
    return failures == 0 ? 0 : 1;
}
