// Ids of the message texts in the appended block, by what they say; "{0}" is filled in where shown.
#pragma once

#include <cstdint>

namespace MessageId {

constexpr int32_t ErrorCaption = 1000;              // caption of every error message box
constexpr int32_t NoJvmFound = 1001;                // not shown
constexpr int32_t JvmOnPathDamaged = 1002;          // not shown
constexpr int32_t VariableNotAJava = 1003;          // not shown
constexpr int32_t JvmDamaged = 1004;                // not shown
constexpr int32_t JvmNotStarted = 1005;
constexpr int32_t PathEntryNotFound = 1006;         // {0}: the file or directory
constexpr int32_t WrongParameterUsage = 1007;       // not shown
constexpr int32_t VariableNotDefined = 1008;        // {0}: the environment variable
constexpr int32_t InternalError = 1009;             // {0}: an InternalErrorCode
constexpr int32_t MainClassNotLoaded = 1010;
constexpr int32_t MainMethodNotFound = 1011;
constexpr int32_t ErrorText = 1012;                 // not shown
constexpr int32_t Ok = 1013;                        // not shown
constexpr int32_t ErrorStartingUp = 1014;           // not shown
constexpr int32_t PowerUserRequired = 1015;
constexpr int32_t NoJvmOfBitnessFound = 1016;       // {0}: "64"
constexpr int32_t Variable32BitNotAJava = 1017;     // not shown
constexpr int32_t Variable64BitNotAJava = 1018;     // {0}: the environment variable
constexpr int32_t Jvm32BitDamaged = 1019;           // not shown
constexpr int32_t Jvm64BitDamaged = 1020;           // {0}: where the JVM was found
constexpr int32_t Downloading = 20001;
constexpr int32_t NoInternetLibrary = 20002;
constexpr int32_t DownloadFailed = 20003;
constexpr int32_t ChooseJavaExe = 20004;
constexpr int32_t LocateOrDownloadRuntime = 20005;
constexpr int32_t LocateRuntime = 20006;
constexpr int32_t Preparing = 20007;
constexpr int32_t DownloadProgress = 20008;
constexpr int32_t InitializingConnection = 20009;
constexpr int32_t DownloadButton = 20010;
constexpr int32_t LocateButton = 20011;
constexpr int32_t CancelButton = 20012;
constexpr int32_t ProductCaption = 20013;           // caption of the installer's own windows and boxes
constexpr int32_t JvmStartFailedUseManual = 20014;
constexpr int32_t LastStartFailed = 20015;          // not shown
constexpr int32_t InstallationFileCorrupted = 20016;
constexpr int32_t NotEnoughDiskSpace = 20018;
constexpr int32_t MinimumVersionLabel = 20019;
constexpr int32_t MaximumVersionLabel = 20020;

}  // namespace MessageId

// The codes that message MessageId::InternalError shows, one per place that can fail that way.
namespace InternalErrorCode {

constexpr const wchar_t* TempDirNotCreated = L"7";         // ten attempts at the launcher's temporary directory failed
constexpr const wchar_t* IncludedFileNotCreated = L"11";   // an included file's name is unsafe or it cannot be created
constexpr const wchar_t* NoFilesExtracted = L"16";         // the uninstaller's extraction failed
constexpr const wchar_t* Unpack200NotStarted = L"20";      // the runtime's unpack200 tool could not be started
constexpr const wchar_t* IntegrityReadFailed = L"34";      // the setup file could not be read for its check sum
constexpr const wchar_t* ExtractDirNotCreated = L"70";     // the extract-and-exit folder could not be created
constexpr const wchar_t* PositionNotWritten = L"71";       // "unextracted.txt" could not be written

}  // namespace InternalErrorCode
