/* Compiled as C: the public header must stay valid C. */
#include "tessaro/tessaro.h"

int tsr_c_header_check(void) {
    tsr_status s = tsr_init();
    return s == TSR_OK && tsr_status_str(TSR_E_IO) != 0;
}
