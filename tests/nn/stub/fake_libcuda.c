/* Stands in for the CUDA driver (or, under a "stubs" folder, for the toolkit's link-time stub):
 * the probe only looks up cuInit and where it lives. */
int cuInit(unsigned int flags) { return flags == 0 ? 100 : 1; /* CUDA_ERROR_NO_DEVICE */ }
