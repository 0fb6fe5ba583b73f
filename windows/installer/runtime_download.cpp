#include "runtime_download.h"

#include "error_exit.h"
#include "message_ids.h"

// Not built yet: every download fails.
void downloadRuntime(HWND progressWindow, const wchar_t* address) {
    (void)progressWindow;
    (void)address;
    fatalMessage(MessageId::DownloadFailed);
}
