/* The one visibility macro of libzandor.so's public headers. */
#ifndef ZANDOR_ZANDOR_API_H
#define ZANDOR_ZANDOR_API_H

#if defined(__GNUC__)
#define ZANDOR_API __attribute__((visibility("default")))
#else
#define ZANDOR_API
#endif

#endif
