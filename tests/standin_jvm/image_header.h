/* The format and size that an image's header gives: "png" or "bmp", else "unknown" with 0 x 0. Shared
   by the stand-in splash library (C) and the tests. */
#pragma once

#include <stddef.h>
#include <string.h>

typedef struct {
    const char* format;
    long width;
    long height;
} ImageHeader;

static inline long imageBigEndian(const unsigned char* p) {
    return (long)((unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3]);
}
static inline long imageLittleEndian(const unsigned char* p) {
    return (long)(int)((unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24);
}

static inline ImageHeader readImageHeader(const void* data, size_t size) {
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const unsigned char* bytes = (const unsigned char*)data;
    ImageHeader header = {"unknown", 0, 0};
    if (bytes && size >= 24 && memcmp(bytes, pngSignature, 8) == 0 && memcmp(bytes + 12, "IHDR", 4) == 0) {
        header.format = "png";
        header.width = imageBigEndian(bytes + 16);
        header.height = imageBigEndian(bytes + 20);
    } else if (bytes && size >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        /* A bottom-up bitmap gives a negative height. */
        long height = imageLittleEndian(bytes + 22);
        header.format = "bmp";
        header.width = imageLittleEndian(bytes + 18);
        header.height = height < 0 ? -height : height;
    }
    return header;
}
