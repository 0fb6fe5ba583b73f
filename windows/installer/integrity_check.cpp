/*
 * Checks the appended data block of the launcher's own file against the CRC-32 recorded in it,
 * moving the progress bar while it reads. Any failure ends the process with a corruption message.
 * verifyIntegrity reads the block's magic, then an integer that skips the check when 0, then the
 * expected CRC and the content length. It passes the remaining bytes to crcOfContent, and every
 * failed check ends in reportCorrupted.
 */
#include "integrity_check.h"

#include <commctrl.h>
#include <zlib.h>

#include <vector>

#include "appended_block.h"
#include "dialog_controls.h"
#include "error_exit.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "native_log.h"
#include "owned_handles.h"
#include "startup_progress.h"

namespace {

// Far larger than a disk block: the check runs at the speed of the CRC, not of the read calls.
constexpr DWORD kCheckChunk = 1 << 20;

void setProgress(HWND window, int position) {
    if (window) SendDlgItemMessageW(window, kProgressBarControl, PBM_SETPOS, (WPARAM)position, 0);
}

[[noreturn]] void reportCorrupted(HWND progressWindow) {
    std::vector<wchar_t> caption(kTextUnits), text(kTextUnits);
    getMessageText(MessageId::ProductCaption, caption.data(), caption.size());
    getMessageText(MessageId::InstallationFileCorrupted, text.data(), text.size());
    // In a quiet start the box has no owner window.
    MessageBoxW(launchState().quiet ? nullptr : progressWindow, text.data(), caption.data(), MB_ICONERROR | MB_OK);
    exitLauncher(1);
}

// The CRC of `length` bytes from the current position; a read that fails or ends early is fatal.
uint32_t crcOfContent(HANDLE file, int64_t length, HWND progressWindow) {
    std::vector<uint8_t> buffer(kCheckChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t done = 0;
    int64_t lastPercent = 0;
    while (done < length) {
        // Never asks past `length`, so 2.5 MiB is read as 1 MiB, 1 MiB, then 0.5 MiB.
        DWORD want = (DWORD)(length - done < kCheckChunk ? length - done : kCheckChunk);
        DWORD got = 0;
        // A read of zero bytes is an early end of file; without this test the loop would never
        // finish.
        if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0) {
            NativeLog::error(L"check ReadFile failed %d %d %I64d", (int)got, (int)GetLastError(), done);
            fatalMessageWithText(MessageId::InternalError, InternalErrorCode::IntegrityReadFailed);
        }
        crc = crc32(crc, buffer.data(), got);
        done += got;
        // The bar moves only when the whole percentage grows, so a 1 GiB check sends about 100
        // messages rather than one for each of its 1024 chunks.
        int64_t percent = done * 100 / length;
        if (progressWindow && percent > lastPercent) {
            lastPercent = percent;
            setProgress(progressWindow, (int)percent);
        }
    }
    return (uint32_t)crc;
}

}  // namespace

void verifyIntegrity(HWND progressWindow) {
    OwnedHandle file = openMediaFile(launcherLongPath());
    seekAppendedDataBlock(file.get());
    NativeLog::log(L"starting at %d", (int)filePosition(file.get()));
    // A wrong magic marks the file corrupted without reading anything further.
    bool intact = (uint32_t)readInt(file.get()) == kBlockMagic;
    // The second integer is read only while the check is on. Either a zero there or a switched-off
    // check skips the CRC and leaves the file intact.
    if (intact && (!launchState().integrityCheckOn || readInt(file.get()) == 0)) {
        if (progressWindow) {
            SendDlgItemMessageW(progressWindow, kProgressBarControl, PBM_SETRANGE32, 100, 400);
            setProgress(progressWindow, 101);
        }
    } else if (intact) {
        uint32_t expected = (uint32_t)readInt(file.get());
        int64_t length = readLong(file.get());
        NativeLog::log(L"verifying integrity length %I64d", length);
        LARGE_INTEGER size{};
        GetFileSizeEx(file.get(), &size);
        // A length beyond the end of the file is a cut download: corrupted, not an internal error.
        if (length < 0 || length > size.QuadPart - filePosition(file.get())) {
            NativeLog::log(L"checksums: length %I64d beyond the file", length);
            intact = false;
        } else {
            uint32_t computed = crcOfContent(file.get(), length, progressWindow);
            NativeLog::log(L"checksums: %u %u %d %d", computed, expected, (int)computed, (int)expected);
            intact = computed == expected;
        }
    }
    // reportCorrupted never returns, so the handle must be closed before it is called.
    file.close();
    if (!intact) reportCorrupted(progressWindow);
}
