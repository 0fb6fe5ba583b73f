package com.tarvelink.runtime.installer.platform.win32;

/** FileVersion of another version of the framework: compare0 takes a third argument. */
public final class FileVersion {
    private FileVersion() {
    }

    static native int compare0(String a0, String a1, boolean a2);
}
