/* A module that registerNatives binds from: the exports of FileVersion, FolderInfo and Misc, but not
   Misc's toFront0. Never called, so every one takes and returns nothing. */
#define EXPORT(cls, method) __declspec(dllexport) void Java_com_tarvelink_runtime_installer_platform_win32_##cls##_##method(void) {}

EXPORT(FileVersion, compare0)
EXPORT(FolderInfo, getSpecialFolder0)
EXPORT(FolderInfo, getPathFromRegistry0)
EXPORT(FolderInfo, getWindowsDirectory0)
EXPORT(FolderInfo, getSystemDirectory0)
EXPORT(FolderInfo, getDriveType0)
EXPORT(FolderInfo, getShortPathName0)
EXPORT(FolderInfo, getUniversalPathName0)
EXPORT(Misc, reboot0)
EXPORT(Misc, getRunningModules0)
EXPORT(Misc, getEnvVarPairs0)
EXPORT(Misc, broadcastSettingChange0)
EXPORT(Misc, getPhysicalMemory0)
EXPORT(Misc, getFreeDiskSpace0)
EXPORT(Misc, moveWithDelayUntilReboot0)
EXPORT(Misc, terminateProcesses0)
EXPORT(Misc, getWindowTitle0)
EXPORT(Misc, setForegroundWindow0)
EXPORT(Misc, getTopLevelWindows0)
EXPORT(Misc, getPidFromHandle0)
