/* The stand-in's Windows calls. Filled in as the host needs them. */
#ifndef QV_WIN32_STANDIN_API_H_
#define QV_WIN32_STANDIN_API_H_
#endif
