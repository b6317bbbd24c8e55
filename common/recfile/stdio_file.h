// RAII for stdio files, with 64-bit positions.
#pragma once

#include <cstdio>
#include <memory>

namespace recfile {

struct StdioClose {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using StdioFile = std::unique_ptr<std::FILE, StdioClose>;

}  // namespace recfile
