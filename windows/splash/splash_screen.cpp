/*
 * Shows the splash image kept among this executable's RCDATA resources through the Java home's
 * splashscreen.dll, and closes it on request. showSplash measures the primary monitor's DPI
 * (J2D_UISCALE first, then shcore's GetDpiForMonitor, then Direct2D's desktop DPI) and lets
 * chooseSplashImage pick among kSplashResourceCount resources, each drawn for scale 1 + index / 4.
 * When the chosen resource's scale is more than 10 % off the screen's, scaleSplashImage rescales
 * it with WIC into an in-memory PNG; otherwise, or when that fails, the resource goes out unscaled
 * at its own factor. The SplashClose pointer is published atomically only after the hand-over, so
 * a close before then does nothing and a second show returns early.
 */
#include "splash_screen.h"

#include <d2d1.h>
#include <shellscalingapi.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <optional>
#include <string>

#include "launcher_variables.h"
#include "native_log.h"
#include "process_environment.h"

namespace {

using SplashInitFn = void (*)();
using SplashLoadMemoryFn = int (*)(void* data, int size);
using SplashCloseFn = void (*)();
using SplashSetScaleFactorFn = void (*)(float factor);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
using D2D1CreateFactoryFn = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);

// 96 DPI is 100 %: 144 DPI gives a screen scale of 1.5.
constexpr double kDefaultDpi = 96;
// A resource's own scale is 1 + index / 4.
constexpr double kScaleStep = 0.25;
// A resource within 10 % of the screen scale is shown as it is.
constexpr double kCloseEnough = 0.1;
// Beyond these the rescaled image is not worth making: the unscaled resource is shown instead.
constexpr double kMaxRatio = 16;
constexpr double kMaxSide = 32767;
// Windows 10's interpolation mode, which this toolchain's wincodec.h does not name.
constexpr auto kHighQualityCubic = (WICBitmapInterpolationMode)4;

// SplashClose, published once the image was handed over; the close may come from any thread.
std::atomic<SplashCloseFn> shownClose{nullptr};

// J2D_UISCALE, read once: a positive number that a float holds, or none.
std::optional<float> uiScaleOverride() {
    // A static local, so the variable is read once per process, with initialisation serialised by
    // the language's rules for statics.
    static const std::optional<float> value = []() -> std::optional<float> {
        wchar_t text[64];
        DWORD length = GetEnvironmentVariableW(L"J2D_UISCALE", text, 64);
        // Zero means unset or empty; 64 or more means the text did not fit (the call then returns
        // the size it needs); either falls back to the monitor's DPI.
        if (length == 0 || length >= 64) return std::nullopt;
        wchar_t* end = nullptr;
        errno = 0;
        double number = wcstod(text, &end);
        while (end != text && *end == L' ') ++end;
        // !(number > 0) also rejects NaN, and a value above FLT_MAX would not fit the float.
        if (end == text || *end != L'\0' || errno == ERANGE || !(number > 0) || number > FLT_MAX)
            return std::nullopt;
        return (float)number;
    }();
    return value;
}

// shcore's GetDpiForMonitor, bound at first use and kept with its library.
GetDpiForMonitorFn dpiForMonitor() {
    // A missing shcore.dll or export caches a null too, so screenDpi goes to Direct2D on every
    // call without retrying the load.
    static const GetDpiForMonitorFn function = [] {
        HMODULE shcore = loadSystemLibrary(L"shcore.dll");
        return shcore ? (GetDpiForMonitorFn)(void*)GetProcAddress(shcore, "GetDpiForMonitor") : nullptr;
    }();
    return function;
}

// Returns a default MonitorDpi when d2d1.dll, its export or the factory is unavailable. factory is
// declared after d2d1, so it is released before the library is freed.
MonitorDpi desktopDpiFromDirect2D() {
    MonitorDpi dpi;
    OwnedModule d2d1(loadSystemLibrary(L"d2d1.dll"));
    auto create = d2d1 ? (D2D1CreateFactoryFn)(void*)GetProcAddress(d2d1.get(), "D2D1CreateFactory") : nullptr;
    ID2D1Factory* made = nullptr;
    if (!create || FAILED(create(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, (void**)&made)))
        return dpi;
    OwnedCom<ID2D1Factory> factory(made);
    factory.get()->GetDesktopDpi(&dpi.x, &dpi.y);
    return dpi;
}

struct SplashResource {
    HRSRC handle = nullptr;
    void* data = nullptr;
    DWORD size = 0;
};

// A missing resource leaves data null and size 0; the resources are numbered kSplashResourceBase +
// index under RT_RCDATA.
SplashResource splashResource(int index) {
    HMODULE self = GetModuleHandleW(nullptr);
    SplashResource resource;
    resource.handle = FindResource(self, MAKEINTRESOURCE(kSplashResourceBase + index), RT_RCDATA);
    if (!resource.handle) return resource;
    // A resource lives as long as its module: nothing to release.
    HGLOBAL loaded = LoadResource(self, resource.handle);
    resource.data = loaded ? LockResource(loaded) : nullptr;
    resource.size = SizeofResource(self, resource.handle);
    return resource;
}

std::bitset<kSplashResourceCount> presentSplashResources() {
    std::bitset<kSplashResourceCount> present;
    // Only presence is recorded; the index chooseSplashImage picks from it is looked up again in
    // showSplash.
    for (int k = 0; k < kSplashResourceCount; ++k) present[k] = splashResource(k).handle != nullptr;
    return present;
}

// Hands the rescaled image over at `factor`; false when its memory cannot be read.
bool loadScaledImage(IStream* stream, SplashSetScaleFactorFn setScaleFactor, double factor, SplashLoadMemoryFn load) {
    HGLOBAL block = nullptr;
    STATSTG stat{};
    // The splash library takes the size as an int.
    if (FAILED(GetHGlobalFromStream(stream, &block)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
        stat.cbSize.QuadPart > INT_MAX)
        return false;
    // The lock is held only while SplashLoadMemory reads the bytes; the caller's stream keeps the
    // HGLOBAL alive meanwhile.
    OwnedGlobalLock data(GlobalLock(block));
    if (!data) return false;
    setScaleFactor((float)factor);
    int size = (int)stat.cbSize.QuadPart;
    int result = load(data.get(), size);
    NativeLog::log(L"splash load memory returned 1 %d (%p, %p, %d)", result, (void*)stream, data.get(), size);
    // True even when load reports failure: only the hand-over counts, so showSplash does not retry
    // with the unscaled resource.
    return true;
}

void showSplash() {
    // The monitor holding the desktop's origin, which is the primary one; only the x DPI sets the
    // scale.
    MonitorDpi dpi = screenDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    // A zero DPI (none known) counts as 1.0, which makes chooseSplashImage keep its default
    // choice.
    const double screenScale = dpi.x > 0 ? dpi.x / kDefaultDpi : 1.0;
    NativeLog::log(L"scale factor %f", screenScale);
    // The DPI is logged first even when a splash was already handed over.
    if (shownClose.load(std::memory_order_acquire)) return;

    // selectedJavaHome gives a narrow string, hence LoadLibraryA and %S in the log.
    const std::string path = selectedJavaHome() + "\\bin\\splashscreen.dll";
    NativeLog::log(L"loading splashscreen dll from %S", path.c_str());
    // Kept loaded for the rest of the process: the Java side drives the same library.
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        NativeLog::error(L"Could not load splashscreen.dll");
        return;
    }
    auto close = (SplashCloseFn)(void*)GetProcAddress(library, "SplashClose");
    auto init = (SplashInitFn)(void*)GetProcAddress(library, "SplashInit");
    auto load = (SplashLoadMemoryFn)(void*)GetProcAddress(library, "SplashLoadMemory");
    auto setScaleFactor = (SplashSetScaleFactorFn)(void*)GetProcAddress(library, "SplashSetScaleFactor");
    // SplashSetScaleFactor alone may be missing; chooseSplashImage then keeps its default choice
    // and no scale factor is ever set.
    if (!close || !init || !load) {
        NativeLog::error(L"Could not find functions in splashscreen.dll");
        return;
    }
    init();

    const SplashChoice choice = chooseSplashImage(screenScale, setScaleFactor != nullptr, presentSplashResources());
    const SplashResource resource = splashResource(choice.index);
    if (!choice.setsScaleFactor) {
        int result = load(resource.data, (int)resource.size);
        NativeLog::log(L"splash load memory returned 3 %d (%p, %p, %d)", result, (void*)resource.handle, resource.data,
                       (int)resource.size);
    } else {
        NativeLog::log(L"idOffset start %d", choice.startIndex);
        bool handed = false;
        if (choice.rescale) {
            NativeLog::log(L"scaling splash image %f", choice.ratio);
            OwnedCom<IStream> scaled = scaleSplashImage(choice.ratio, resource.data, resource.size);
            // handed stays false when scaling or reading its memory fails, which leads to the
            // unscaled path below.
            handed = scaled && loadScaledImage(scaled.get(), setScaleFactor, choice.scaleFactor, load);
        }
        if (!handed) {
            // The resource's own scale: index 2 gives 1.5.
            setScaleFactor((float)(1 + choice.index * kScaleStep));
            int result = load(resource.data, (int)resource.size);
            NativeLog::log(L"splash load memory returned 2 %d (%p, %p, %d)", result, (void*)resource.handle,
                           resource.data, (int)resource.size);
        }
        NativeLog::log(L"setting scale factor %f", screenScale);
    }
    // Published last with release order, so a thread that sees the pointer in showOrCloseSplash
    // also sees the finished hand-over.
    shownClose.store(close, std::memory_order_release);
}

// Both sides of the rescaled image, or false when it would be empty or beyond a sane size.
bool scaledSize(double ratio, UINT width, UINT height, UINT& scaledWidth, UINT& scaledHeight) {
    // !(ratio > 0) also catches NaN. A 400 × 300 image at ratio 1.25 becomes 500 × 375; at 0.001
    // it would be 0 × 0 and is refused.
    if (!(ratio > 0) || ratio > kMaxRatio) return false;
    const double w = std::floor(width * ratio), h = std::floor(height * ratio);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    scaledWidth = (UINT)w;
    scaledHeight = (UINT)h;
    return true;
}

}  // namespace

// Any non-zero argument shows, zero closes.
void showOrCloseSplash(int32_t argument) {
    if (argument != 0) {
        showSplash();
        return;
    }
    if (SplashCloseFn close = shownClose.load(std::memory_order_acquire)) close();
}

void closeSplashScreen() { showOrCloseSplash(0); }

MonitorDpi screenDpi(HMONITOR monitor) {
    if (std::optional<float> scale = uiScaleOverride()) return {*scale, *scale};
    if (GetDpiForMonitorFn function = dpiForMonitor()) {
        MonitorDpi dpi;
        UINT x = 0, y = 0;
        // A failed query keeps the default MonitorDpi rather than trying Direct2D.
        if (SUCCEEDED(function(monitor, MDT_EFFECTIVE_DPI, &x, &y))) dpi = {(float)x, (float)y};
        return dpi;
    }
    return desktopDpiFromDirect2D();
}

SplashChoice chooseSplashImage(double screenScale, bool canSetScaleFactor,
                               const std::bitset<kSplashResourceCount>& present) {
    SplashChoice choice;
    // Without SplashSetScaleFactor, or at 100 % or less, the default choice stands.
    if (!canSetScaleFactor || screenScale <= 1.0) return choice;
    choice.setsScaleFactor = true;
    // Whole hundredths above 100 %, a quarter per step; clamped first, since J2D_UISCALE may be huge.
    const int last = kSplashResourceCount - 1;
    const double hundredths = std::min(std::floor(screenScale * 100), 100 + last * kScaleStep * 100);
    // A scale of 1.75 gives 175 hundredths and start index (175 - 100) / 25 = 3 when at least four
    // resources exist; 1.3 gives 130 and, by integer division, index 1; a huge scale clamps to the
    // last index.
    choice.startIndex = (int)(hundredths - 100) / (int)(kScaleStep * 100);
    // Upward from the start, then downward to 1; 10000 when none is there.
    int index = -1;
    for (int k = choice.startIndex; k <= last && index < 0; ++k)
        if (present[k]) index = k;
    for (int k = choice.startIndex - 1; k >= 1 && index < 0; --k)
        if (present[k]) index = k;
    // index stays -1 when nothing is present from the start upward or from 1 below it, and then
    // becomes 0.
    choice.index = std::max(index, 0);
    const double resourceScale = 1 + choice.index * kScaleStep;
    choice.ratio = screenScale / resourceScale;
    // Screen 1.75 with only index 2 (scale 1.5) present: ratio 1.167 exceeds 1.1, so the image is
    // rescaled and 1.75 is set; with index 3 present the ratio is 1.0 and the resource goes out as
    // drawn at 1.75.
    choice.rescale = choice.ratio > 1 + kCloseEnough || choice.ratio < 1 - kCloseEnough;
    choice.scaleFactor = choice.rescale ? screenScale : resourceScale;
    return choice;
}

// An empty holder on any failure sends the caller to the unscaled resource.
OwnedCom<IStream> scaleSplashImage(double ratio, const void* data, DWORD size) {
    if (!data || size == 0) return {};
    // Paired only with our own initialisation: a thread in the other apartment mode stays as it was.
    OwnedComApartment apartment = initializeCom(COINIT_MULTITHREADED);

    IWICImagingFactory* madeFactory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&madeFactory))))
        return {};
    OwnedCom<IWICImagingFactory> factory(madeFactory);
    IWICStream* madeInput = nullptr;
    if (FAILED(factory.get()->CreateStream(&madeInput))) return {};
    OwnedCom<IWICStream> input(madeInput);
    // Reads straight from the resource's memory without copying it; the resource lives as long as
    // the module.
    if (FAILED(input.get()->InitializeFromMemory((BYTE*)data, size))) return {};
    IWICBitmapDecoder* madeDecoder = nullptr;
    if (FAILED(factory.get()->CreateDecoderFromStream(input.get(), nullptr, WICDecodeMetadataCacheOnLoad, &madeDecoder)))
        return {};
    OwnedCom<IWICBitmapDecoder> decoder(madeDecoder);
    IWICBitmapFrameDecode* madeFrame = nullptr;
    // Only the first frame is scaled.
    if (FAILED(decoder.get()->GetFrame(0, &madeFrame))) return {};
    OwnedCom<IWICBitmapFrameDecode> frame(madeFrame);
    IWICBitmapScaler* madeScaler = nullptr;
    if (FAILED(factory.get()->CreateBitmapScaler(&madeScaler))) return {};
    OwnedCom<IWICBitmapScaler> scaler(madeScaler);
    UINT width = 0, height = 0, scaledWidth = 0, scaledHeight = 0;
    // The source's pixel format is requested for the output frame.
    WICPixelFormatGUID format{};
    if (FAILED(frame.get()->GetSize(&width, &height)) || FAILED(frame.get()->GetPixelFormat(&format))) return {};
    if (!scaledSize(ratio, width, height, scaledWidth, scaledHeight)) {
        NativeLog::error(L"splash image not scaled: %u x %u by %f", width, height, ratio);
        return {};
    }

    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    WICBitmapInterpolationMode mode =
        version.dwMajorVersion >= 10 ? kHighQualityCubic : WICBitmapInterpolationModeFant;
    HRESULT result = scaler.get()->Initialize(frame.get(), scaledWidth, scaledHeight, mode);
    // When the cubic mode is refused, Fant is tried once, so older WIC versions still scale.
    if (FAILED(result) && mode == kHighQualityCubic) {
        mode = WICBitmapInterpolationModeFant;
        result = scaler.get()->Initialize(frame.get(), scaledWidth, scaledHeight, mode);
    }
    NativeLog::log(L"interpolation mode %d %d %d %p", (int)mode, (int)version.dwMajorVersion,
                   (int)version.dwMinorVersion, (void*)(intptr_t)result);
    if (FAILED(result)) return {};

    IStream* madeMemory = nullptr;
    // TRUE frees the HGLOBAL with the last stream reference, so the returned stream owns the PNG
    // bytes that loadScaledImage later locks.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &madeMemory))) return {};
    OwnedCom<IStream> memory(madeMemory);
    IWICStream* madeOutput = nullptr;
    if (FAILED(factory.get()->CreateStream(&madeOutput))) return {};
    OwnedCom<IWICStream> output(madeOutput);
    IWICBitmapEncoder* madeEncoder = nullptr;
    if (FAILED(output.get()->InitializeFromIStream(memory.get())) ||
        FAILED(factory.get()->CreateEncoder(GUID_ContainerFormatPng, nullptr, &madeEncoder)))
        return {};
    OwnedCom<IWICBitmapEncoder> encoder(madeEncoder);
    IWICBitmapFrameEncode* madeTarget = nullptr;
    if (FAILED(encoder.get()->Initialize(output.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder.get()->CreateNewFrame(&madeTarget, nullptr)))
        return {};
    OwnedCom<IWICBitmapFrameEncode> target(madeTarget);
    // An image that was not written whole is not handed over: the unscaled resource is shown instead.
    if (FAILED(target.get()->Initialize(nullptr)) || FAILED(target.get()->SetSize(scaledWidth, scaledHeight)) ||
        FAILED(target.get()->SetPixelFormat(&format)) || FAILED(target.get()->WriteSource(scaler.get(), nullptr)) ||
        FAILED(target.get()->Commit()) || FAILED(encoder.get()->Commit()))
        return {};
    // The seek position is left where the encoder stopped; loadScaledImage reads the HGLOBAL
    // directly and the size from Stat, so the position does not matter.
    return memory;
}
