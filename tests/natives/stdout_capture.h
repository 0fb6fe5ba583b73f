// What a test program writes to standard output, captured into a file.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace testing_support {

// What this process writes to standard output (file descriptor 1) while it lives.
class StdoutCapture {
public:
    explicit StdoutCapture(const fs::path& file) : file_(file) {
        std::fflush(stdout);
        saved_ = _dup(1);
        int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        _dup2(fd, 1);
        _close(fd);
    }
    std::string finish() {
        std::fflush(stdout);
        _dup2(saved_, 1);
        _close(saved_);
        return readFile(file_);
    }

private:
    fs::path file_;
    int saved_ = -1;
};

}  // namespace testing_support
