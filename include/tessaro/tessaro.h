/*
 * Tessaro: decoding of 4fsc analog video captures.
 *
 * The flat C interface. Every fallible function returns a tsr_status; on
 * failure the calling thread's last error (tsr_last_error) says why. Handles
 * are created and freed by the library; every free function accepts NULL.
 */
#ifndef TESSARO_TESSARO_H
#define TESSARO_TESSARO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library frame: status, errors and logging ------------------------- */

typedef enum tsr_status {
    TSR_OK = 0,
    TSR_E_INVALID_ARG = 1,
    TSR_E_FILE_NOT_FOUND = 2,
    TSR_E_IO = 3,
    TSR_E_FORMAT_UNSUPPORTED = 4,
    TSR_E_METADATA_MISSING = 5,
    TSR_E_METADATA_CORRUPT = 6,
    TSR_E_PRESET_UNKNOWN = 7,
    TSR_E_DECODER_UNKNOWN = 8,
    TSR_E_DECODER_INCOMPATIBLE = 9,
    TSR_E_NN_MODEL_LOAD = 10,
    TSR_E_NN_BACKEND_UNAVAILABLE = 11,
    TSR_E_NN_INFERENCE = 12,
    TSR_E_OUT_OF_RANGE = 13,
    TSR_E_CANCELLED = 14,
    TSR_E_INTERNAL = 15,
    TSR_E_OOM = 16,
    TSR_E_UNSUPPORTED = 17
} tsr_status;

typedef enum tsr_log_level {
    TSR_LOG_DEBUG = 0,
    TSR_LOG_INFO = 1,
    TSR_LOG_WARN = 2,
    TSR_LOG_ERROR = 3,
    TSR_LOG_OFF = 4
} tsr_log_level;

/* Bit 0 of the flags: the message also became the calling thread's last error. */
#define TSR_LOG_FLAG_LAST_ERROR 1u

typedef void (*tsr_log_callback)(tsr_log_level level, uint32_t flags, const char* message,
                                 void* user_data);

tsr_status tsr_init(void);
void tsr_shutdown(void);
const char* tsr_version_string(void);
void tsr_version(int32_t* major, int32_t* minor, int32_t* patch);
int tsr_has_feature(const char* name);

const char* tsr_status_str(tsr_status status);
/* The calling thread's last error; valid until this thread next sets or clears it. */
const char* tsr_last_error(void);
void tsr_clear_last_error(void);

/* A NULL callback removes the sink. The callback may run on several threads at once. */
void tsr_set_log_callback(tsr_log_callback callback, void* user_data);
void tsr_log_to_stderr(void);
void tsr_set_log_level(int level);
int tsr_get_log_level(void);
int tsr_log_is_enabled(int level);
const char* tsr_log_level_str(int level);

/* ---- Video handles ------------------------------------------------------ */


/* ---- Decoder handles ---------------------------------------------------- */

/* Decoder kinds. AUTO picks one from the capture's video system at commit; NONE builds no
 * decoder (the handle answers geometry and dropout queries only). */
typedef enum tsr_decoder_kind {
    TSR_DEC_AUTO = 0,
    TSR_DEC_MONO = 1,
    TSR_DEC_NTSC1D = 2,
    TSR_DEC_NTSC2D = 3,
    TSR_DEC_NTSC3D = 4,
    TSR_DEC_NTSC3D_NOADAPT = 5,
    TSR_DEC_PAL2D = 6,
    TSR_DEC_TRANSFORM2D = 7,
    TSR_DEC_TRANSFORM3D = 8,
    TSR_DEC_NNTRANSFORM3D = 9,
    TSR_DEC_MERVIK2_COLOR_CNN = 10,
    TSR_DEC_MERVIK2_LUMA_SEP = 11,
    TSR_DEC_MERVIK2_LUMA_SEP_FRAME = 12,
    TSR_DEC_NONE = 13,
    TSR_DEC_SECAM = 20,
    TSR_DEC_ZEL2D = 30,
    TSR_DEC_ZEL3D = 31
} tsr_decoder_kind;


/* ---- Frame decoding and decoded frames ---------------------------------- */


/* ---- Dropout queries ---------------------------------------------------- */


/* ---- Neural-network models ---------------------------------------------- */


#ifdef __cplusplus
}
#endif

#endif /* TESSARO_TESSARO_H */
