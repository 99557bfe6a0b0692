/* The public header in every language a host may be written in: this file compiles as C89 to C17
 * and, unchanged, as C++98 to C++20 (check_header_standards.sh), with the strictest warnings as
 * errors. The layout assertions at the end of the header are evaluated in each of them. */
#include "Lithium_Battey.h"
#include "Lithium_Battey.h" /* twice: the include guard holds */

/* Every export at the type a host looks it up with. */
struct drv0960_exports {
    int (*send)(int, DeviceBlock*, PortBuffers*);
    int (*analyse)(DeviceBlock*, PortBuffers*, SerialSettings*, char*);
    uint8_t (*own_index)(DeviceBlock*);
    uint8_t (*own_sub_index)(DeviceBlock*);
    int (*send_out)(DeviceBlock*);
    int (*own_data)(DeviceBlock*, int32_t);
    int (*tag)(int, int);
    void (*clear_receive)(PortBuffers*);
    void (*clear_transmit)(PortBuffers*);
    int (*serial_settings)(SerialSettings*, uint32_t, uint8_t, uint8_t, uint8_t);
    intptr_t (*info)(intptr_t, intptr_t, intptr_t, intptr_t);
    char* (*signal_id)(DeviceBlock*, int);
    int (*alarm_flag)(DeviceBlock*, int, uint8_t, double);
    int (*alarm_value)(DeviceBlock*, int, float, uint8_t);
    int (*create_file)(const char*);
    int (*delete_file)(const char*);
    int (*address_check)(const char*, uint8_t*);
    int (*string_check)(const char*);
    int32_t (*seconds)(const char*);
    int (*write_file)(char*, int, char*);
};

extern const struct drv0960_exports drv0960_probe;
const struct drv0960_exports drv0960_probe = {
    CMDSend_0960, DataAnalyse_0960, Read_Own_INDEX, Read_Own_S_INDEX, Check_Send_Out, Check_OwnData, CMD_Send_Set,
    ClearRecvBuf, ClearSendBuf,     Bauset,         needinfo,         SIGNAL_ID,      ALARM_flag,    Alarm_Value_RST,
    Create_File,  Delete_File,      IPINFO_CHECK,   Check_is_string,  strtotime,      writefile,
};
