// The .v264 writer and reader operations (tables in file_readers.h).
#pragma once

#include <cstdint>

#include "zandor/zandor_files.h"

namespace recfile::v264 {

// The operation tables are filled by position, so each signature here must match its slot.
int WriterCreate(const char* file_name, uint32_t mode_flags, void** handle);
int WriterWriteFrame(uint32_t kind, uint32_t timestamp_ms, const uint8_t* data, uint32_t length,
                     uint32_t flags, void* handle);
int WriterWriteTag(uint32_t tag, const char* name, const void* data, uint32_t length, void* handle);
int WriterClose(void* handle);

// A return of 0 means the file is taken; FindFileReader then picks this reader.
int ReaderProbe(const char* file_name, FileInfo* info);
int ReaderOpen(const char* file_name, void** handle);
int ReaderGetInfo(FileInfo* info, void* handle);
int ReaderReadFrameHeader(uint32_t* kind, uint32_t* timestamp_ms, uint32_t* flags,
                          uint32_t* data_length, void* handle);
int ReaderReadFrame(uint32_t* kind, uint32_t* timestamp_ms, uint8_t* buffer, uint32_t* length,
                    uint32_t* flags, void* handle);
int ReaderReadTag(uint32_t tag, const char* name, void* buffer, uint32_t* length, void* handle);
// This slot returns a uint32_t rather than an int result; the spool source's version returns the
// time stamp it reached.
uint32_t ReaderSeek(uint32_t timestamp_ms, void* handle);
void ReaderClose(void* handle);

}  // namespace recfile::v264
