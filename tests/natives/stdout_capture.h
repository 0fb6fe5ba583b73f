// What this process writes to standard output (file descriptor 1) between construction and finish().
#pragma once

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace testing_support {

// Redirects file descriptor 1 into the given file from construction until finish() or destruction,
// then returns the file's bytes. The constructor flushes stdout, keeps a duplicate of descriptor 1
// and puts the file in its place. restore() flushes again and puts the duplicate back, and it acts
// only once because saved_ is reset to -1.
class StdoutCapture {
public:
    explicit StdoutCapture(const fs::path& file) : file_(file) {
        std::fflush(stdout);
        saved_ = _dup(1);
        int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        _dup2(fd, 1);
        _close(fd);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    ~StdoutCapture() { restore(); }
    std::string finish() {
        restore();
        return readFile(file_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        _dup2(saved_, 1);
        _close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

}  // namespace testing_support
