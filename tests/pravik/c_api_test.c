/* A C program that links libpravik.so and draws: a picture of one colour
   goes through the display exports into a widget, the draw callback sees
   its present, and the widget shows the colour. Exit status 0 on success. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "pravik/pravik.h"
#include "tests/pravik/c_test_window.h"

enum { kWidth = 64, kHeight = 48, kDeadlineMs = 10000 };

static int g_presents = 0;
static void* g_presented_window = NULL;

static void on_draw(void* window, ZKD_Rect* rect) {
    (void)rect;
    g_presented_window = window;
    ++g_presents;
}

static long long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

#define CHECK(condition)                                                    \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                       \
        }                                                                   \
    } while (0)

int main(void) {
    /* The sound exports take their null handles. */
    CHECK(ZKDS_AudioCapturerDestroy(NULL) == 0);
    CHECK(ZKDS_AudioCapturerStart(NULL) == 0);
    ZKDS_AudioStreamDestroy(NULL);

    void* window = ctw_open(kWidth, kHeight);
    CHECK(ZKD_SetVideoDrawCallback(on_draw) == on_draw);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(window);
    CHECK(target != NULL);
    CHECK(ZKD_GetHWnd(target) == window);

    /* Y 76, U 85, V 255 is red through the BT.601 tables. */
    static uint8_t y[kWidth * kHeight], u[kWidth * kHeight / 4], v[kWidth * kHeight / 4];
    memset(y, 76, sizeof y);
    memset(u, 85, sizeof u);
    memset(v, 255, sizeof v);
    CHECK(ZKD_DrawYUV(target, y, kWidth, u, v, kWidth / 2, ZKD_DISPLAY_WHOLE_WINDOW) ==
          ZKD_DRAW_NOT_READY);
    CHECK(ZKD_CheckForChange(target, kWidth, kHeight) == 0);
    CHECK(ZKD_DrawYUV(target, y, kWidth, u, v, kWidth / 2, ZKD_DISPLAY_WHOLE_WINDOW) ==
          ZKD_DRAW_OK);

    const long long start = now_ms();
    while (g_presents == 0 && now_ms() - start < kDeadlineMs)
        ctw_pump();
    CHECK(g_presents > 0);
    CHECK(g_presented_window == window);

    ZKD_Rect rect;
    CHECK(ZKD_GetTargetRect(target, &rect) == 1);
    CHECK(rect.right - rect.left == kWidth && rect.bottom - rect.top == kHeight);
    const uint32_t pixel = ctw_pixel(window, kWidth / 2, kHeight / 2);
    CHECK(((pixel >> 16) & 0xFF) >= 250 && ((pixel >> 8) & 0xFF) <= 5 && (pixel & 0xFF) <= 5);

    ZKD_SetVideoDrawCallback(NULL);
    ZKD_DestroyDDrawObject(target);
    ZKD_UninitBlter();
    ctw_close(window);
    printf("drew through libpravik.so from C\n");
    return 0;
}
