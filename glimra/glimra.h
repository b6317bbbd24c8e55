/*
 * libglimra.so: the skin engine. Loads a .bsk skin file and draws the
 * widgets of the calling Qt program with it: every widget that exists when
 * the skin is loaded, and every widget polished while it stays loaded.
 *
 * All functions run on the GUI thread of the host's QApplication. Window
 * handles are QWidget pointers; a widget's control id is its "controlId"
 * dynamic property (an int). Results are 1 for success and 0 for failure
 * unless stated. No function throws.
 *
 * Calling order: the exclusion lists, the owner-draw flag and the id
 * bindings act when a widget is attached, so set them before SkinLoad (or
 * before creating the widgets concerned). A failed load is reported to the
 * user in a message box; the previous skin's data stay in place.
 */
#ifndef GLIMRA_GLIMRA_H
#define GLIMRA_GLIMRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLIMRA_EXPORT __attribute__((visibility("default")))

/* Loads the skin at `path` (NUL-terminated UTF-16) and skins the program's
 * widgets. The path must end in "bsk" or "BSK"; any other ending returns 0
 * with nothing changed, except "ini"/"INI", which unloads the current skin
 * and returns 0. */
GLIMRA_EXPORT int32_t SkinLoad(const char16_t* path);

/* Gives every skinned widget its own look back and stops skinning new ones.
 * The last skin's data are kept. Returns 1. */
GLIMRA_EXPORT int32_t SkinUnLoad(void);

/* Draws the dialog `window` (a QWidget*) with the skin's extra frame element
 * `key`. 1 when the widget is an attached dialog, 0 otherwise. */
GLIMRA_EXPORT int32_t BindRes2CtrlbyHWND(int32_t key, void* window);

/* Controls with control id `id` attached from now on draw with the extra
 * element `key` of their type (one key per id; a new call replaces it). */
GLIMRA_EXPORT void BindRes2CtrlbyID(int32_t key, int32_t id);

/* Replaces the list of element types that are never skinned (count <= 0
 * empties it). */
GLIMRA_EXPORT void BuildUnSkinCtrlType(int32_t count, const int32_t* types);

/* Replaces the list of control ids that are never skinned (count <= 0
 * empties it). */
GLIMRA_EXPORT void BuildUnSkinCtrlID(int32_t count, const int32_t* ids);

/* The owner-draw flag: non-zero skins owner-drawn statics and tab controls
 * too. */
GLIMRA_EXPORT int32_t GetIsSkinOwnerDrawCtrl(void);
/* Sets the owner-draw flag and returns it. */
GLIMRA_EXPORT int32_t SetSkinOwnerCrawCtrl(int32_t value);

#ifdef __cplusplus
}
#endif

#endif /* GLIMRA_GLIMRA_H */
