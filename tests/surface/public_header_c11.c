/* The host integrator's view: the public header as plain C11. */
#include "Lithium_Battey.h"

#include <stdalign.h>
#include <stdio.h>

int main(void) {
    /* The exports have the types the host looks them up with. */
    int (*send)(int, DeviceBlock*, PortBuffers*) = CMDSend_0960;
    int (*analyse)(DeviceBlock*, PortBuffers*, SerialSettings*, char*) = DataAnalyse_0960;
    int (*alarm)(DeviceBlock*, int, uint8_t, double) = ALARM_flag;
    (void)send;
    (void)analyse;
    (void)alarm;
    if (sizeof(DeviceBlock) != 103920 || alignof(DeviceBlock) != 8 || sizeof(PortBuffers) != 9232 ||
        offsetof(DeviceBlock, signal[1].setRequest) != 2064 || offsetof(DeviceBlock, config[149].disabled) != 103648) {
        puts("layout differs in C");
        return 1;
    }
    /* And the library answers through them. */
    static DeviceBlock block;
    block.deviceCode = 1205;
    if (CMD_Send_Set(1, 0x404200) != 0x01404200 || Read_Own_INDEX(&block) != 2 || Check_Send_Out(&block) != 5) {
        puts("library answers differ in C");
        return 1;
    }
    return 0;
}
