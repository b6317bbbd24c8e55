// The video control's settings outside the devices, kept in the registry
// stand-in under `Software\ZEP\OCX` (per user): the recording folder
// (`VideoDir`), the snapshot folder (`PictureDir`) and the length of an alarm
// recording (`RecordDuration`).
//
// A folder is read as text of at most 300 bytes; a missing value, one of
// another type or one too long gives the default. A stored Windows path is
// mapped once ("C:\" to the user's home, "\" to "/"), so the defaults
// "C:\Record\" and "C:\Snapshot\" are "Record/" and "Snapshot/" under the
// home folder. Reading a folder creates it when it does not exist, one level
// deep (a missing parent is not created). Folders are returned with a
// trailing '/'.
//
// Every function may be called from any thread; other parts of the video
// control (picture server, snapshots, recordings, file search) read the
// folders here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltro::control {

inline constexpr std::string_view kVideoDirValue = "VideoDir";
inline constexpr std::string_view kPictureDirValue = "PictureDir";
inline constexpr std::string_view kRecordDurationValue = "RecordDuration";
// REG_SZ: the rendezvous server used when a member names none (empty by
// default: then a device is reached over the LAN or not at all).
inline constexpr std::string_view kRendezvousServerValue = "RendezvousServer";

inline constexpr std::string_view kDefaultVideoDir = "C:\\Record\\";
inline constexpr std::string_view kDefaultPictureDir = "C:\\Snapshot\\";
inline constexpr uint32_t kDefaultRecordDurationSeconds = 15;
// The longest folder value read, terminating zero included.
inline constexpr size_t kFolderValueMaxBytes = 300;

std::string VideoDir();
std::string PictureDir();
// Seconds of an alarm recording; a missing value or 0 gives 15.
uint32_t RecordDurationSeconds();

// The configured default rendezvous server.
std::string RendezvousServer();

// Writes a folder chosen by the user, with a trailing '/' added when it has
// none. False when the value cannot be written (the old one stays).
bool SetVideoDir(std::string_view folder);
bool SetPictureDir(std::string_view folder);

}  // namespace veltro::control
