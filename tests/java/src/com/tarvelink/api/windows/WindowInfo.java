package com.tarvelink.api.windows;

/** A top-level window as the natives describe it: handle, style (the low 32 bits), class name and title. */
public final class WindowInfo {
    private final long handle;
    private final int style;
    private final String windowClass;
    private final String title;

    public WindowInfo(long handle, int style, String windowClass, String title) {
        this.handle = handle;
        this.style = style;
        this.windowClass = windowClass;
        this.title = title;
    }

    public long getHandle() {
        return handle;
    }

    public int getStyle() {
        return style;
    }

    public String getWindowClass() {
        return windowClass;
    }

    public String getTitle() {
        return title;
    }
}
