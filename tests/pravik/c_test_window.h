/* A window for the C test of libpravik.so: C has no Qt, so this small
   helper makes the application and a widget and reads its pixels. */
#ifndef TESTS_PRAVIK_C_TEST_WINDOW_H
#define TESTS_PRAVIK_C_TEST_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the application (once) and a shown widget of width x height; the
   result is the QWidget*. */
void* ctw_open(int width, int height);
/* Runs the application's pending events. */
void ctw_pump(void);
/* The widget's pixel at (x, y) as 0xRRGGBB. */
uint32_t ctw_pixel(void* window, int x, int y);
/* Destroys the widget and the application. */
void ctw_close(void* window);

#ifdef __cplusplus
}
#endif

#endif
