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

/* An opened capture: a composite (or luma) source, an optional chroma source and any
 * extra captures of the same material for dropout correction. */
typedef struct tsr_video tsr_video;

/* Video standard codes of tsr_video_params.standard and tsr_video_info.standard. */
#define TSR_STD_NTSC 1
#define TSR_STD_PAL 2
#define TSR_STD_PAL_M 3
/* The 625-line PAL lattice re-declared as SECAM. */
#define TSR_STD_SECAM 8

/* Declarations of the caller; every field 0 means "not declared". Only `standard` applies
 * to TBC captures; the rest describe raw composite (CVBS) captures. */
typedef struct tsr_video_params {
    int32_t standard;           /* TSR_STD_* */
    int32_t encoding;           /* sample encoding + 1: 1 U10, 2 U16, 3 TPG21, 4 S16, 5 RAW 28M, 6 RAW 40M */
    int32_t signal_state;       /* signal state + 1: 1..6 */
    int32_t frame_layout;       /* 1 field raster, 2 frame native, else detected */
    int32_t subcarrier_locked;  /* non-zero: samples locked to the subcarrier; 0: not locked */
    int32_t second_field_first; /* non-zero: the capture starts with a second field */
} tsr_video_params;

/* The geometry of an opened capture, as read from its primary source. */
typedef struct tsr_video_info {
    int32_t standard;     /* TSR_STD_* of the video system */
    int32_t encoding;     /* sample encoding + 1 */
    int32_t signal_state; /* signal state + 1 */
    int32_t frame_layout; /* 1 field raster, 2 frame native */
    int32_t field_width;  /* samples per stored row */
    int32_t field_height; /* rows per field */
    int32_t samples_per_frame;
    double sample_rate; /* Hz */
    double fsc;         /* subcarrier, Hz */
    int32_t active_video_start;
    int32_t active_video_last; /* inclusive */
    int32_t first_active_frame_line;
    int32_t last_active_frame_line;
    int32_t black_16b;
    int32_t white_16b;
    int32_t blanking_16b;
    int64_t frame_count;
    int32_t is_widescreen;
    int32_t is_subcarrier_locked;
    int32_t is_first_field_first;
} tsr_video_info;

/* Opens a TBC or CVBS capture. The sidecar is found beside the capture when `sidecar` is
 * NULL (path.db, then path.json, then the path with its extension replaced by .meta);
 * `params` may be NULL. *out is set to NULL first and receives a handle only on success;
 * free it with tsr_video_free. */
tsr_status tsr_video_open_composite(const char* path, const char* sidecar,
                                    const tsr_video_params* params, tsr_video** out);
/* Opens a Y/C capture: luma and chroma files of equal geometry and frame count. */
tsr_status tsr_video_open_yc(const char* luma, const char* chroma, const char* sidecar,
                             const tsr_video_params* params, tsr_video** out);
/* Adds another capture of the same material for dropout correction. */
tsr_status tsr_video_add_extra_source_composite(tsr_video* video, const char* path,
                                                const char* sidecar);
tsr_status tsr_video_add_extra_source_yc(tsr_video* video, const char* luma, const char* chroma,
                                         const char* sidecar);
void tsr_video_free(tsr_video* video);

tsr_status tsr_video_get_info(const tsr_video* video, tsr_video_info* out);

/* Frame lines are 0-based rows of the interlaced frame (first field on even rows); signal
 * lines are 1-based lines of the two-field signal. */
tsr_status tsr_video_frame_line_to_signal_line(const tsr_video* video, int32_t frame_line,
                                               int32_t* signal_line);
tsr_status tsr_video_signal_line_to_frame_line(const tsr_video* video, int32_t signal_line,
                                               int32_t* frame_line);
/* Standard samples count from the first active sample of the standard 4fsc line; row samples
 * from the first sample of the stored row. Needs rows of the standard 4fsc width. */
tsr_status tsr_video_standard_sample_to_row_sample(const tsr_video* video, int32_t standard_sample,
                                                   int32_t* row_sample);
tsr_status tsr_video_row_sample_to_standard_sample(const tsr_video* video, int32_t row_sample,
                                                   int32_t* standard_sample);


/* ---- Decoder handles ---------------------------------------------------- */


/* ---- Frame decoding and decoded frames ---------------------------------- */


/* ---- Dropout queries ---------------------------------------------------- */


/* ---- Neural-network models ---------------------------------------------- */


#ifdef __cplusplus
}
#endif

#endif /* TESSARO_TESSARO_H */
