// Another phone library with the same five exports, built as GBP.dll for the
// test that velmoran.exe takes whichever GBP.dll lies beside it. It answers
// without a phone, in a way the real library never does without one: service
// mode opens, and erasing the picture entry is refused, so Upload shows
// "Cannot clear old NVM entry".
#include "gbp/include/GBP.h"

extern "C" {

GBP_API int32_t GBP_CALL InitGBPMode(uint8_t /*port*/) {
    return GBP_OK;
}

GBP_API void GBP_CALL EndGBPMode(void) {}

GBP_API int32_t GBP_CALL ClearNVMFile(uint8_t /*first*/, uint8_t /*second*/) {
    return GBP_REFUSED;
}

GBP_API int32_t GBP_CALL ReadNVMFile(uint8_t /*first*/, uint8_t /*second*/, uint8_t* /*data*/,
                                     int32_t /*fourth*/) {
    return GBP_REFUSED;
}

GBP_API int32_t GBP_CALL WriteNVMFile(uint8_t /*first*/, uint8_t /*second*/, uint8_t* /*data*/,
                                      int32_t /*length*/) {
    return GBP_REFUSED;
}
}
