/*
 * Binds the .v264 functions into constant operation tables and finds a reader by following the
 * tables' next links until a probe returns 0.
 */
#include "common/recfile/file_readers.h"

#include "common/recfile/v264_file.h"

namespace recfile {

namespace {

const FileWriterOps kV264Writer = {
    v264::WriterCreate,
    v264::WriterWriteFrame,
    v264::WriterWriteTag,
    v264::WriterClose,
};

// The null fourth slot is the buffered-range operation, and the null last slot is the link that
// ends the lookup chain.
const FileReaderOps kV264Reader = {
    v264::ReaderProbe,           v264::ReaderOpen,
    v264::ReaderGetInfo,         nullptr,
    v264::ReaderReadFrameHeader, v264::ReaderReadFrame,
    v264::ReaderReadTag,         v264::ReaderSeek,
    v264::ReaderClose,           nullptr,
};

}  // namespace

const FileWriterOps* V264WriterOps() {
    return &kV264Writer;
}
const FileReaderOps* V264ReaderOps() {
    return &kV264Reader;
}

const FileReaderOps* FindFileReader(const char* file_name, FileInfo* info) {
    for (const FileReaderOps* ops = V264ReaderOps(); ops; ops = ops->next)
        if (ops->probe && ops->probe(file_name, info) == 0) return ops;
    return nullptr;
}

}  // namespace recfile
