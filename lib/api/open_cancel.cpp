#include "metadata/read_cancel.h"
#include "tessaro/tessaro.h"

extern "C" void tsr_set_open_cancel_flag(const uint8_t* flag) { tsr::metadata::setReadCancelFlag(flag); }
