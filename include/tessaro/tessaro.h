/*
 * Tessaro: decoding of 4fsc analog video captures.
 *
 * The flat C interface. Every fallible function returns a tsr_status; on
 * failure the calling thread's last error (tsr_last_error) says why. Handles
 * are created and freed by the library; every free function accepts NULL.
 */
#ifndef TESSARO_TESSARO_H
#define TESSARO_TESSARO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* The library exports these declarations and nothing else. */
#if defined(__GNUC__) || defined(__clang__)
#define TSR_API __attribute__((visibility("default")))
#else
#define TSR_API
#endif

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

TSR_API tsr_status tsr_init(void);
TSR_API void tsr_shutdown(void);
TSR_API const char* tsr_version_string(void);
TSR_API void tsr_version(int32_t* major, int32_t* minor, int32_t* patch);
TSR_API int tsr_has_feature(const char* name);

TSR_API const char* tsr_status_str(tsr_status status);
/* The calling thread's last error; valid until this thread next sets or clears it. */
TSR_API const char* tsr_last_error(void);
TSR_API void tsr_clear_last_error(void);

/* A NULL callback removes the sink. The callback may run on several threads at once. */
TSR_API void tsr_set_log_callback(tsr_log_callback callback, void* user_data);
TSR_API void tsr_log_to_stderr(void);
TSR_API void tsr_set_log_level(int level);
TSR_API int tsr_get_log_level(void);
TSR_API int tsr_log_is_enabled(int level);
TSR_API const char* tsr_log_level_str(int level);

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
 * free it with tsr_video_free. Refused: a sample rate more than 1% from four times the system's
 * subcarrier, fields wider or taller than twice the system's nominal field (525-line systems:
 * taller than 288 lines), levels outside 0..65535 or black not below white
 * (TSR_E_METADATA_CORRUPT), a sample file without one complete field (TSR_E_IO); SQLite sidecars
 * holding views, triggers or virtual tables, or whose reading exceeds its step or time budget. */
TSR_API tsr_status tsr_video_open_composite(const char* path, const char* sidecar,
                                    const tsr_video_params* params, tsr_video** out);
/* Opens a Y/C capture: luma and chroma files of equal geometry and frame count. */
TSR_API tsr_status tsr_video_open_yc(const char* luma, const char* chroma, const char* sidecar,
                             const tsr_video_params* params, tsr_video** out);
/* Adds another capture of the same material for dropout correction. */
TSR_API tsr_status tsr_video_add_extra_source_composite(tsr_video* video, const char* path,
                                                const char* sidecar);
TSR_API tsr_status tsr_video_add_extra_source_yc(tsr_video* video, const char* luma, const char* chroma,
                                         const char* sidecar);
TSR_API void tsr_video_free(tsr_video* video);

TSR_API tsr_status tsr_video_get_info(const tsr_video* video, tsr_video_info* out);
/* The primary capture's field phase ID (its place in the subcarrier sequence; -1 unknown) of
 * the 1-based field number `field`. */
TSR_API tsr_status tsr_video_get_field_phase_id(const tsr_video* video, int32_t field, int32_t* phase_id);

/* How far an NTSC capture's colour burst sits from the phase a burst-locked 4fsc capture gives it,
 * over the lines with a clear burst of the frames measured (the chroma file's, for a Y/C pair). A
 * mean of a few degrees turns every hue by as much unless the decoder's "phase_compensation" is on;
 * a wide spread means the phase wanders from line to line, which only per-line compensation undoes. */
typedef struct tsr_burst_phase {
    double mean_deg;            /* circular mean of the deviation, -90 .. 90 */
    double spread_deg;          /* circular standard deviation */
    int64_t lines;              /* lines measured */
    bool compensation_advised;  /* |mean| >= 2 degrees or spread >= 5 degrees */
} tsr_burst_phase;

/* Measures frames first_frame .. first_frame + frame_count - 1 (cut at the last frame). NTSC only:
 * other systems give TSR_E_UNSUPPORTED. */
TSR_API tsr_status tsr_video_measure_burst_phase(const tsr_video* video, int64_t first_frame, int64_t frame_count,
                                         tsr_burst_phase* out);

/* Whole fields in the primary capture's sample file and fields its sidecar describes. Frames
 * whose fields the file lacks decode as blank fallback frames. */
TSR_API tsr_status tsr_video_get_field_counts(const tsr_video* video, int64_t* in_file, int64_t* in_sidecar);

/* Process-wide: while *flag reads 1 (stored atomically by another thread, e.g. on an interrupt),
 * opens and extra-source additions stop at their next check and return TSR_E_CANCELLED. The flag
 * must stay valid until it is replaced; NULL removes it. */
TSR_API void tsr_set_open_cancel_flag(const uint8_t* flag);

/* Frame lines are 0-based rows of the interlaced frame (first field on even rows); signal
 * lines are 1-based lines of the two-field signal. */
TSR_API tsr_status tsr_video_frame_line_to_signal_line(const tsr_video* video, int32_t frame_line,
                                               int32_t* signal_line);
TSR_API tsr_status tsr_video_signal_line_to_frame_line(const tsr_video* video, int32_t signal_line,
                                               int32_t* frame_line);
/* Standard samples count from the first active sample of the standard 4fsc line; row samples
 * from the first sample of the stored row. Needs rows of the standard 4fsc width. */
TSR_API tsr_status tsr_video_standard_sample_to_row_sample(const tsr_video* video, int32_t standard_sample,
                                                   int32_t* row_sample);
TSR_API tsr_status tsr_video_row_sample_to_standard_sample(const tsr_video* video, int32_t row_sample,
                                                   int32_t* standard_sample);


/* ---- Decoder handles ---------------------------------------------------- */

/* Turns a video handle into decoded frames: created for one decoder kind, configured with named
 * options, then committed. The video handle must outlive the decoder handle. */
typedef struct tsr_decoder tsr_decoder;
typedef struct tsr_nn_model tsr_nn_model;

typedef enum tsr_decoder_kind {
    TSR_DEC_AUTO = 0, /* chosen from the video system at commit */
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
    TSR_DEC_NONE = 13, /* no decoding: geometry and dropout queries only */
    TSR_DEC_SECAM = 20,
    TSR_DEC_ZEL2D = 30,
    TSR_DEC_ZEL3D = 31
} tsr_decoder_kind;

/* Pixel formats of decoded frames, chosen by the option "output_format". */
typedef enum tsr_pixel_format {
    TSR_PIXEL_YUV444P16 = 0, /* "yuv444p16" */
    TSR_PIXEL_YUV444PS = 1,  /* "yuv444ps" */
    TSR_PIXEL_RGB48 = 2,     /* "rgb48", interleaved */
    TSR_PIXEL_RGBS = 3,      /* "rgbs" */
    TSR_PIXEL_GRAY16 = 4,    /* "gray16" */
    TSR_PIXEL_GRAYS = 5,     /* "grays" */
    TSR_PIXEL_YUV440P16 = 8, /* "yuv440p16": SECAM line-sequential chroma */
    TSR_PIXEL_YUV440PS = 9   /* "yuv440ps" */
} tsr_pixel_format;

typedef struct tsr_decoder_output_info {
    int32_t pixel_format; /* tsr_pixel_format */
    int32_t width;        /* active window plus padding */
    int32_t height;
    int32_t plane_count;
    int32_t frame_count;
} tsr_decoder_output_info;

/* *out is set to NULL first; free the handle with tsr_decoder_free. */
/* Enumerated arguments (kind, plane, mode) are taken as int32_t so that any value a caller
 * passes is defined behaviour and gets a status. */
TSR_API tsr_status tsr_decoder_create(tsr_video* video, int32_t kind /* tsr_decoder_kind */, tsr_decoder** out);
TSR_API void tsr_decoder_free(tsr_decoder* decoder);

/* Options are matched by name and type; a name that does not apply to the kind is refused.
 * Setting fails once the handle is committed. */
TSR_API tsr_status tsr_decoder_set_option_f64(tsr_decoder* decoder, const char* name, double value);
TSR_API tsr_status tsr_decoder_set_option_i32(tsr_decoder* decoder, const char* name, int32_t value);
TSR_API tsr_status tsr_decoder_set_option_bool(tsr_decoder* decoder, const char* name, bool value);
TSR_API tsr_status tsr_decoder_set_option_str(tsr_decoder* decoder, const char* name, const char* value);
/* TSR_OK when the name applies to the kind with any type, else TSR_E_INVALID_ARG. */
TSR_API tsr_status tsr_decoder_has_option(const tsr_decoder* decoder, const char* name);
/* The decoder shares the model's engine; the model may be freed afterwards. NULL clears it. */
TSR_API tsr_status tsr_decoder_set_nn_model(tsr_decoder* decoder, const tsr_nn_model* model);
/* Validates every option and builds the decoder instances; a second call does nothing. */
TSR_API tsr_status tsr_decoder_commit(tsr_decoder* decoder);
TSR_API tsr_status tsr_decoder_get_output_info(const tsr_decoder* decoder, tsr_decoder_output_info* out);
/* Frames decoded since commit whose fields the capture could not supply (a sample file shorter
 * than its sidecar says, or a sidecar whose field order is broken): they come out black. */
TSR_API tsr_status tsr_decoder_get_fallback_frame_count(const tsr_decoder* decoder, int64_t* count);
/* The click thresholds of the last SECAM decode with chroma_click_nr_level > 0. */
TSR_API tsr_status tsr_decoder_get_chroma_click_thresholds(const tsr_decoder* decoder, double* envelope_dip_db,
                                                   double* frequency_overshoot);

/* What a player needs to present the decoded frames, fixed at commit. */
typedef struct tsr_picture_info {
    int32_t frame_rate_num; /* 25/1 for 625-line captures, 30000/1001 for 525-line ones */
    int32_t frame_rate_den;
    int32_t sample_aspect_num; /* of the 4fsc raster, 4:3 or 16:9 as the capture says */
    int32_t sample_aspect_den;
    int32_t top_field_first; /* 1: the first output row belongs to the first field */
} tsr_picture_info;

TSR_API tsr_status tsr_decoder_get_picture_info(const tsr_decoder* decoder, tsr_picture_info* out);

/* ---- Names: decoder kinds, pixel formats and options -------------------- */

/* The name that selects a kind ("auto", "mono", "ntsc2d", ...); NULL for TSR_DEC_NONE and
 * unknown kinds. */
TSR_API const char* tsr_decoder_kind_name(int32_t kind);
/* Exact, lower-case names; TSR_E_DECODER_UNKNOWN when no kind has the name. */
TSR_API tsr_status tsr_decoder_kind_from_name(const char* name, int32_t* kind);
/* The named kinds in the order of their numbers: tsr_decoder_kind_at(0 .. count - 1); -1 outside. */
TSR_API int32_t tsr_decoder_kind_count(void);
TSR_API int32_t tsr_decoder_kind_at(int32_t index);
/* 1 when this build decodes the kind (TSR_DEC_AUTO and TSR_DEC_NONE count), else 0; commit
 * refuses the others. */
TSR_API int tsr_decoder_kind_is_available(int32_t kind);
/* 1 when the kind needs tsr_decoder_set_nn_model before commit, else 0. */
TSR_API int tsr_decoder_kind_needs_model(int32_t kind);
/* The kind "auto" (TSR_DEC_AUTO) decodes this capture with, from its colour system. */
TSR_API tsr_status tsr_video_auto_decoder_kind(const tsr_video* video, int32_t* kind);

/* The "output_format" name of a pixel format; NULL for unknown codes. */
TSR_API const char* tsr_pixel_format_name(int32_t format);
/* Lower-case names or the same names in upper case, as "output_format" takes them. */
TSR_API tsr_status tsr_pixel_format_from_name(const char* name, int32_t* format);
TSR_API int32_t tsr_pixel_format_count(void);
TSR_API int32_t tsr_pixel_format_at(int32_t index);

typedef enum tsr_option_type {
    TSR_OPTION_REAL = 0, /* tsr_decoder_set_option_f64 */
    TSR_OPTION_INT = 1,  /* tsr_decoder_set_option_i32 */
    TSR_OPTION_BOOL = 2, /* tsr_decoder_set_option_bool */
    TSR_OPTION_TEXT = 3  /* tsr_decoder_set_option_str */
} tsr_option_type;

/* One named option of a decoder handle. Texts are static. */
typedef struct tsr_option_info {
    const char* name;
    int32_t type;              /* tsr_option_type */
    const char* default_value; /* in the option's text form; a phrase in parentheses when derived */
    double minimum;            /* inclusive bounds of a number; infinite when unbounded */
    double maximum;
    const char* values; /* text options with fixed values: the values joined by '|'; else "" */
    uint64_t kinds;     /* bit k is set when the option applies to kind k */
} tsr_option_info;

TSR_API int32_t tsr_option_count(void);
/* TSR_E_OUT_OF_RANGE outside 0 .. count - 1. */
TSR_API tsr_status tsr_option_at(int32_t index, tsr_option_info* out);
/* TSR_E_INVALID_ARG when no option has the name. */
TSR_API tsr_status tsr_option_find(const char* name, tsr_option_info* out);

/* ---- Frame decoding and decoded frames ---------------------------------- */

/* A decoded frame, owned by the caller until tsr_frame_free; it may outlive its decoder. */
typedef struct tsr_frame tsr_frame;

typedef enum tsr_plane {
    TSR_PLANE_Y = 0,
    TSR_PLANE_CB = 1,
    TSR_PLANE_CR = 2,
    TSR_PLANE_R = 3,
    TSR_PLANE_G = 4,
    TSR_PLANE_B = 5
} tsr_plane;

typedef struct tsr_frame_info {
    int32_t pixel_format; /* tsr_pixel_format */
    int32_t width;
    int32_t height;
    int32_t plane_count;
    int64_t frame_index;
} tsr_frame_info;

/* The 4:4:0 chroma planes hold `rows` rows, the first of them at output row `first_row`. */
typedef struct tsr_plane_info {
    int32_t width;
    int32_t rows;
    int32_t first_row;
} tsr_plane_info;

/* How a SECAM decode identified its Db/Dr line order. */
typedef struct tsr_chroma_ident {
    int32_t result;
    double mean;
    double first_field_confidence;
    double second_field_confidence;
    bool first_active_row_is_dr;
} tsr_chroma_ident;

/* Receives every index of an asynchronous decode exactly once, on a worker thread, in completion
 * order. The callback owns `frame` (NULL on failure or cancellation) and must free it; it must
 * not unwind (C++ exceptions) into the library. */
typedef void (*tsr_decode_callback)(void* user_data, tsr_status status, int64_t frame_index,
                                    tsr_frame* frame);

/* frame_index is 0-based. *out is set to NULL first. Calls from several threads on one handle
 * decode at once, each on a free decoder instance ("thread_count" of them; a call waits only
 * while all are busy), and give the same frames as calls made one after another. */
TSR_API tsr_status tsr_decode_frame(tsr_decoder* decoder, int64_t frame_index, tsr_frame** out);
/* Decodes frame_index straight into caller-owned planes: the samples tsr_decode_frame would give,
 * without a frame to allocate and copy out of. planes[i] and strides[i] (bytes from one row to
 * the next, at least one row's bytes) describe plane i in the order of tsr_frame_get_plane: one
 * plane for the grey formats and for RGB48 (R, G, B interleaved), three otherwise, each of output
 * width x height samples (uint16_t or float, aligned to their size). The 4:4:0 formats give
 * TSR_E_UNSUPPORTED, as their chroma row count changes per frame: use tsr_decode_frame. */
TSR_API tsr_status tsr_decode_frame_into(tsr_decoder* decoder, int64_t frame_index, void* const* planes,
                                 const ptrdiff_t* strides, int32_t plane_count);
/* Decodes the listed frames on one thread per decoder instance ("thread_count"; instances busy
 * with other calls are waited for) and returns when every index has been reported. `cancel` may
 * be NULL; once another thread stores 1 in it (atomically), the indices not yet started are
 * reported with TSR_E_CANCELLED. */
TSR_API tsr_status tsr_decode_frames_async(tsr_decoder* decoder, const int64_t* indices, uint64_t count,
                                   tsr_decode_callback callback, void* user_data,
                                   const uint8_t* cancel);

TSR_API tsr_status tsr_frame_get_info(const tsr_frame* frame, tsr_frame_info* out);
TSR_API tsr_status tsr_frame_get_plane_info(const tsr_frame* frame, int32_t plane, tsr_plane_info* out);
/* `plane` is a tsr_plane. 16-bit formats; strides in bytes. The pointers stay valid until the frame is freed. */
TSR_API tsr_status tsr_frame_get_plane(const tsr_frame* frame, int32_t plane, const uint16_t** data,
                               ptrdiff_t* stride);
TSR_API tsr_status tsr_frame_get_plane_float(const tsr_frame* frame, int32_t plane, const float** data,
                                     ptrdiff_t* stride);
/* 4:4:0 frames: 0 when the output row carries Cb (Db), 1 when it carries Cr (Dr). */
TSR_API tsr_status tsr_frame_chroma_row_component(const tsr_frame* frame, int32_t row, int32_t* component);
TSR_API tsr_status tsr_frame_get_chroma_ident(const tsr_frame* frame, tsr_chroma_ident* out);
TSR_API void tsr_frame_free(tsr_frame* frame);

/* ---- Dropout queries ---------------------------------------------------- */

/* Zero the reserved bytes. */
typedef struct tsr_dropout_settings {
    int32_t correct;     /* non-zero: correct dropouts before decoding */
    int32_t overcorrect; /* non-zero: widen every run by 24 samples on each side */
    int32_t intra;       /* non-zero: take replacements from the same field only */
    uint8_t reserved[36];
} tsr_dropout_settings;

typedef struct tsr_dropout_stats {
    int32_t corrected;
    int32_t failed;
    int64_t total_distance; /* in frame lines */
} tsr_dropout_stats;

typedef enum tsr_dropout_detect_mode {
    TSR_DROPOUT_DETECT_EXACT = 0,      /* runs as recorded */
    TSR_DROPOUT_DETECT_OVERCORRECT = 1 /* runs widened as the overcorrecting corrector does */
} tsr_dropout_detect_mode;

/* Origins of a span. */
#define TSR_DROPOUT_ORIGIN_METADATA 0
#define TSR_DROPOUT_ORIGIN_CHROMA_CLICK 8

/* One dropout in output coordinates (padding included); samples [first_sample, end_sample). */
typedef struct tsr_dropout_span {
    int32_t row;
    int32_t first_sample;
    int32_t end_sample;
    int32_t origin; /* TSR_DROPOUT_ORIGIN_* */
} tsr_dropout_span;

/* May be called before or after commit; decodes started afterwards use the settings. */
TSR_API tsr_status tsr_decoder_set_dropout(tsr_decoder* decoder, const tsr_dropout_settings* settings);
/* The statistics of the last successful decode the calling thread made on this handle, or of the
 * handle's last one when this thread has made none (zeros when correction is off or before any
 * decode). Threads decoding at once each read their own frame's figures. */
TSR_API tsr_status tsr_decoder_get_last_dropout_stats(const tsr_decoder* decoder, tsr_dropout_stats* out);
/* The frame's spans sorted by row, then first sample; NULL and 0 when there are none. The array
 * belongs to the caller: free it with tsr_dropout_spans_free. */
TSR_API tsr_status tsr_decoder_get_dropout_spans(tsr_decoder* decoder, int64_t frame_index,
                                         int32_t mode /* tsr_dropout_detect_mode */,
                                         tsr_dropout_span** out,
                                         int64_t* count);
TSR_API void tsr_dropout_spans_free(tsr_dropout_span* spans);
/* A one-plane frame (GRAYS for float output formats, else GRAY16): 1.0 or 65535 on spans. */
TSR_API tsr_status tsr_decode_dropout_mask(tsr_decoder* decoder, int64_t frame_index,
                                   int32_t mode /* tsr_dropout_detect_mode */, tsr_frame** out);

/* ---- Neural-network models ---------------------------------------------- */

/* tsr_nn_model (declared with the decoder handles) is loaded by the model functions and given
 * to a decoder with tsr_decoder_set_nn_model. Models run through ONNX Runtime, which the library
 * loads on first use; without it every load fails with a message saying so. */

/* Where a model runs. Enumerated arguments are taken as int32_t. */
typedef enum tsr_nn_backend {
    TSR_NN_AUTO = 0,       /* the library's choice: TSR_NN_ORT_AUTO, or native CoreML for .mlpackage/.mlmodelc */
    TSR_NN_ORT_AUTO = 10,  /* ONNX Runtime: TensorRT, CUDA, MIGraphX, then the CPU */
    TSR_NN_CPU = 11,
    TSR_NN_CUDA = 12,
    TSR_NN_TENSORRT = 13,
    TSR_NN_COREML_EP = 14, /* ONNX Runtime's CoreML provider (macOS only) */
    TSR_NN_DIRECTML = 15,  /* Windows only */
    TSR_NN_MIGRAPHX = 16,
    TSR_NN_COREML = 20     /* native CoreML: not in this build */
} tsr_nn_backend;

typedef enum tsr_nn_compute_precision {
    TSR_NN_FP32 = 0,
    TSR_NN_FP16 = 1 /* TensorRT builds half-precision engines */
} tsr_nn_compute_precision;

/* Fill with tsr_nn_session_opts_default, then change what you need; the reserved words stay 0
 * (later versions give them meanings whose zero keeps today's behaviour). */
typedef struct tsr_nn_session_opts {
    int32_t backend;             /* tsr_nn_backend; default TSR_NN_AUTO */
    int32_t device;              /* carried, not read: every provider runs on device 0 */
    int32_t graph_optimizations; /* non-zero (default): all graph optimisations; 0: none */
    int32_t memory_pattern;      /* non-zero (default): memory-pattern planning; 0: off */
    int32_t inter_op_threads;    /* applied when above 0; default 0 (the runtime's choice) */
    int32_t intra_op_threads;    /* applied when above 0; default 1 */
    int32_t caller_tag;          /* the caller's own mark, carried and never read (the plugin sets 1) */
    /* Engine caches of TensorRT and MIGraphX. NULL (default): $XDG_CACHE_HOME/tessaro, else
     * $HOME/.cache/tessaro, else /tmp/tessaro-cache. "": no caching. Copied during the load. */
    const char* cache_dir;
    int32_t precision;     /* tsr_nn_compute_precision; default TSR_NN_FP32 */
    uint32_t reserved[8];  /* zero */
} tsr_nn_session_opts;

/* Fills the defaults above; NULL is ignored. */
TSR_API void tsr_nn_session_opts_default(tsr_nn_session_opts* opts);
/* Loads an ONNX model; `opts` may be NULL (the defaults). *out is set to NULL first; on success it
 * receives a handle to free with tsr_nn_model_free. Failures: TSR_E_NN_MODEL_LOAD with the runtime's
 * reason (and, when no provider could be attached, one line per provider tried).
 * A path "builtin:NAME" names a model shipped with the library: "builtin:luma_sep"
 * (mervik2_luma_sep), "builtin:color_cnn" (mervik2_color_cnn) or "builtin:nntransform3d"; an unknown
 * name fails with TSR_E_INVALID_ARG (the message lists the names), a model not installed with
 * TSR_E_FILE_NOT_FOUND. */
TSR_API tsr_status tsr_nn_model_load_from_file(const char* path, const tsr_nn_session_opts* opts, tsr_nn_model** out);
/* The same from `size` bytes of a model in memory (copied during the call; no engine cache key). */
TSR_API tsr_status tsr_nn_model_load_from_memory(const void* data, size_t size, const tsr_nn_session_opts* opts,
                                         tsr_nn_model** out);
/* Decoders given the model keep it running until they are freed. */
TSR_API void tsr_nn_model_free(tsr_nn_model* model);
/* The provider the model runs on (a tsr_nn_backend). */
TSR_API tsr_status tsr_nn_model_get_active_backend(const tsr_nn_model* model, int32_t* backend);
/* 1 for TSR_NN_AUTO, TSR_NN_ORT_AUTO and TSR_NN_CPU; for a GPU provider, 1 when the loaded ONNX
 * Runtime lists it; else 0 (TSR_NN_COREML always). */
TSR_API int tsr_nn_backend_is_available(int32_t backend);

#ifdef __cplusplus
}
#endif

#endif /* TESSARO_TESSARO_H */
