// The control's registry of recording-file operation tables: the default
// writer (the direct CTP path records with it) and the readers the file
// player probes, newest first. Module-wide; the module registers the .v264
// and MP4 tables at start-up (RegisterDefaultFileSources).
//
// Tables are kept in a list of their own rather than chained through their
// next words: the camera network library hands its tables out read-only.
// Thread-safe.
#pragma once

#include "zandor/zandor_files.h"

namespace veltro {

void SetDefaultFileWriter(const FileWriterOps* table);
const FileWriterOps* GetDefaultFileWriter();

// 1; a table already listed is not added again, a new one goes to the head.
int RegisterFileReader(const FileReaderOps* table);
// The first listed table whose probe takes the file (filling `info` when not
// null), or null.
const FileReaderOps* FindFileReader(const char* file_name, FileInfo* info);

// The .v264 writer as the default writer; the .v264 and MP4 readers.
void RegisterDefaultFileSources();

}  // namespace veltro
