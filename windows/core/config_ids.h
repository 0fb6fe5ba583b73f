// Ids of the configuration entries in the appended block, by what they mean. Absent entries read as an
// empty text or 0.
// Each comment begins with the kind of value the launcher reads, which the setup-file builder checks:
// "flag" (0 or 1), "number LOW..HIGH" (a whole number in that range), "version" (a Java version text,
// empty for none), "sequence" (a search sequence), "list" (texts separated by ';') or "text".
#pragma once

#include <cstdint>

namespace ConfigId {

constexpr int32_t ApplicationName = 101;             // text, not read
constexpr int32_t RedirectErrorOutput = 102;         // flag: the Java program's error output goes to ErrorOutputFile
constexpr int32_t ErrorOutputFile = 103;             // text, launcher variables expanded
constexpr int32_t RedirectStandardOutput = 104;      // flag: its standard output goes to StandardOutputFile
constexpr int32_t StandardOutputFile = 105;          // text
constexpr int32_t LauncherClassFlag = 106;           // flag: handed to the Java launcher class as "true"/"false"
constexpr int32_t ExecutableKind = 107;              // number 0..5: 1 windowed, 5 installer, any other console
constexpr int32_t SplashScreen = 108;                // flag
constexpr int32_t ClassPath = 121;                   // list: class-path entries
constexpr int32_t MainClass = 122;                   // text: the main class
constexpr int32_t VmOptions = 123;                   // text: VM options
constexpr int32_t MainClassArguments = 124;          // text: fixed arguments, also scanned for "-temp"
constexpr int32_t JArgumentsAreVmOptions = 125;      // flag: command-line arguments starting with "-J"
constexpr int32_t MinJavaVersion = 126;              // version: the oldest Java runtime used; empty for none
constexpr int32_t MaxJavaVersion = 127;              // version: the newest Java runtime used; empty for none
constexpr int32_t JvmSearchSequence = 128;           // sequence: where the launcher looks for a Java runtime
constexpr int32_t AllowPreReleaseJava = 130;         // flag
constexpr int32_t JdkRequired = 131;                 // flag
constexpr int32_t ModulePath = 132;                  // list: module-path entries
constexpr int32_t MainClassInModule = 133;           // flag
constexpr int32_t NotRead141 = 141;                  // flag: written by the builder, read by nobody
constexpr int32_t NotRead142 = 142;                  // flag, likewise
constexpr int32_t NotRead145 = 145;                  // flag, likewise
constexpr int32_t WorkingDirectory = 146;            // text, relative to the launcher's directory
constexpr int32_t NotRead149 = 149;                  // text, likewise
constexpr int32_t RuntimeDownloadAddress = 150;      // text: empty offers no download
constexpr int32_t UnpackedRuntimeSize = 151;         // number 0..2147483647: bytes, for progress
constexpr int32_t PreferredJvmLibraryFolder = 152;   // text
constexpr int32_t RuntimeJarsPacked = 153;           // flag: the included runtime's jars are packed
constexpr int32_t InstallerStyleUninstaller = 154;   // flag
constexpr int32_t NoPreparationDialog = 155;         // flag: start as in wrapper mode
constexpr int32_t UninstallerHonoursConsole = 156;   // flag
constexpr int32_t DownloadRuntimeWithoutAsking = 157;  // flag
constexpr int32_t GlobalSingleInstanceName = 158;    // flag
constexpr int32_t NoStartupTimeout = 159;            // flag
constexpr int32_t InstallationsValueName = 160;      // text: the application id
constexpr int32_t PreferInstalledRuntime = 161;      // flag: over the included runtime
constexpr int32_t SplashSettingForJava = 163;        // flag
constexpr int32_t NotRead164 = 164;                  // flag, likewise
constexpr int32_t OnlyOwnRuntimes = 165;             // flag: runtimes this framework installed
constexpr int32_t ReadDefaultVmOptionsFile = 166;    // flag
constexpr int32_t ProductFamily = 2001;              // text: "i" the installer framework, "e" the sibling product
constexpr int32_t IncludedFileCount = 2002;          // number 0..2147483647
constexpr int32_t IncludedFileNames = 2003;          // list: separated by ";"
constexpr int32_t ApplicationDirectory = 10003;      // text, relative to the launcher's directory
constexpr int32_t NativeLibraryFolders = 10004;      // list: folders added to PATH
constexpr int32_t SingleInstance = 10005;            // flag
constexpr int32_t ActivateRunningInstance = 10008;   // flag
constexpr int32_t LongTempFolderPath = 10009;        // flag: a temporary folder path in its long form
constexpr int32_t ShortenLongPath = 10010;           // flag: shorten an over-long PATH
constexpr int32_t RemoveJavaOptionVariables = 10012;  // flag
// Splash text settings handed to the Java side, two lines of the same shape.
constexpr int32_t SplashFirstLineX = 10109;          // number -32768..32767
constexpr int32_t SplashFirstLineY = 10110;          // number -32768..32767
constexpr int32_t SplashFirstLineText = 10111;       // text
constexpr int32_t SplashFirstLineFontName = 10112;   // text, not handed to the Java side
constexpr int32_t SplashFirstLineFontSize = 10113;   // number 1..1000
constexpr int32_t SplashFirstLineColour = 10114;     // text: "r,g,b"
constexpr int32_t SplashFirstLineFontWeight = 10115;  // number 0..3: 1 bold
constexpr int32_t SplashSecondLineX = 10116;         // number -32768..32767
constexpr int32_t SplashSecondLineY = 10117;         // number -32768..32767
constexpr int32_t SplashSecondLineText = 10118;      // text
constexpr int32_t SplashSecondLineFontName = 10119;  // text, not handed to the Java side
constexpr int32_t SplashSecondLineFontSize = 10120;  // number 1..1000
constexpr int32_t SplashSecondLineColour = 10121;    // text: "r,g,b"
constexpr int32_t SplashSecondLineFontWeight = 10122;  // number 0..3: 1 bold
constexpr int32_t VersionRuleCount = 10200;          // number 0..2147483647: version-specific VM option pairs that follow
constexpr int32_t FirstVersionRule = 10201;          // text: a version rule, its options at the next id
constexpr int32_t RuntimeDownloadSha256 = 90150;    // text: SHA-256 of the archive at RuntimeDownloadAddress, 64 hex digits; empty: not checked

}  // namespace ConfigId

// Values of ConfigId::ExecutableKind; any other is a console application.
constexpr int kWindowedApplication = 1;
constexpr int kInstallerExecutable = 5;
