/* libzandor.so, the camera network library: CTP/1.0 connections, events and
   LAN discovery; configuration commands; firmware upload; live media
   sessions; recording files and the file player; the H.264 and audio
   decoders and the voice codec kit. One header for the whole C interface;
   C++ callers that want events as queued messages also include
   zandor_listener.h. */
#ifndef ZANDOR_ZANDOR_H
#define ZANDOR_ZANDOR_H

#include "zandor/zandor_api.h"
#include "zandor/zandor_audio.h"
#include "zandor/zandor_config.h"
#include "zandor/zandor_ctp.h"
#include "zandor/zandor_files.h"
#include "zandor/zandor_firmware.h"
#include "zandor/zandor_session.h"
#include "zandor/zandor_video.h"
#include "zandor/zandor_voice.h"

#endif
