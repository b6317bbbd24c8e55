// Program-wide state of the shell: the mode flags the login leaves behind,
// the image folder, the page pointers the main window fills, and the flags
// pages set for the main window.
//
// Flags are read by workers (the device list's merge, the request workers)
// while the GUI thread writes them, so they are atomics; each has one writer
// at a time. Page pointers and the folder are written once on the GUI thread
// before any page exists and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "corvane/app/program_state.h"

class QWidget;

namespace corvane::app {

// The image folder of the chosen language, "skin\\cn" or "skin\\en".
inline std::string g_skinDir;

// Screen width / screen height, set by the main window.
inline std::atomic<float> g_screenRatio{0.0f};

// Index into the device table of the device selected in the device list.
inline std::atomic<int32_t> g_selectedDevice{-1};
// The device basic-settings page's values of its modify request.
inline std::string g_devNum = "0";
inline std::string g_devType = "0";

// Flags other pages set for the main window.
inline std::atomic<bool> g_deviceListRefresh{false};
inline std::atomic<bool> g_recordingsReload{false};
inline std::atomic<bool> g_snapshotsReload{false};
inline std::atomic<bool> g_cloudDeviceListLoaded{false};

// The pages, set when the main window creates them; null before and after.
inline QWidget* g_leftTopDialog = nullptr;
inline QWidget* g_upDialog = nullptr;
inline QWidget* g_rightTopDialog = nullptr;
inline QWidget* g_centerDialog = nullptr;
inline QWidget* g_downDialog = nullptr;
inline QWidget* g_seeVideosDialog = nullptr;
inline QWidget* g_seePhotosDialog = nullptr;
inline QWidget* g_setAllDialog = nullptr;
inline QWidget* g_httpYunDialog = nullptr;

}  // namespace corvane::app
