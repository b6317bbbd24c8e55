// The library's recording-file tables and the reader lookup.
#pragma once

#include "zandor/zandor_files.h"

namespace recfile {

const FileWriterOps* V264WriterOps();
// The first entry of the list of registered readers.
const FileReaderOps* V264ReaderOps();

// The first registered reader whose probe takes the file (it fills `info`),
// or null.
const FileReaderOps* FindFileReader(const char* file_name, FileInfo* info);

}  // namespace recfile
