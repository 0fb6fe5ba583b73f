/*
 * Builds the two descriptions that a description file's directives start from and then edit.
 * installerDefaults fills in the check flag, the product name, the full configuration list in the
 * order it is written, and the UTF-16 message table. uninstallerDefaults takes that result,
 * overrides chosen entries through setConfig and drops the messages outside one id range. Neither
 * function fills in languages, included files or data files, so those stay empty.
 */
#include "installer_defaults.h"

#include <utility>
#include <vector>

#include "utf8.h"

namespace mkmedia {

// The product name goes into the description's own field, into two configuration values and, once
// converted to UTF-16, into three messages. For "Demo Product" the error log entry becomes "Demo
// Product_error.log".
MediaDescription installerDefaults(const std::string& productName) {
    MediaDescription d;
    // The --help text says a nonzero flag makes the launcher check the CRC-32 before it starts;
    // uninstallerDefaults sets it back to 0.
    d.checkFlag = 1;
    // The entries below hold their own copies of the name, so changing this field later does not
    // change them.
    d.productName = productName;
    // The list is assigned as a whole, so its order is the order written into the block, and each
    // id appears in it once. ProductFamily "i" with an empty ClassPath and ModulePath means
    // launcherRefusal demands an included runtime jar. JdkRequired "0" makes jvmLookup's strtol
    // give 0, so no JDK is required. RuntimeDownloadSha256 is absent, so configValue returns empty
    // and the digest check passes.
    d.config = {
        {ConfigId::ApplicationName, productName},
        {ConfigId::RedirectErrorOutput, "1"},
        {ConfigId::ErrorOutputFile, productName + "_error.log"},
        {ConfigId::RedirectStandardOutput, "0"},
        {ConfigId::StandardOutputFile, "output.log"},
        {ConfigId::LauncherClassFlag, "0"},
        {ConfigId::ExecutableKind, "5"},
        {ConfigId::SplashScreen, "0"},
        {ConfigId::ClassPath, ""},
        {ConfigId::MainClass, "com.tarvelink.runtime.installer.Installer"},
        {ConfigId::VmOptions, ""},
        {ConfigId::MainClassArguments, ""},
        {ConfigId::JArgumentsAreVmOptions, "1"},
        {ConfigId::MinJavaVersion, "21"},
        {ConfigId::MaxJavaVersion, ""},
        {ConfigId::JvmSearchSequence, "R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"},
        {ConfigId::AllowPreReleaseJava, "0"},
        {ConfigId::JdkRequired, "0"},
        {ConfigId::ModulePath, ""},
        {ConfigId::MainClassInModule, "0"},
        {ConfigId::NotRead141, "0"},
        {ConfigId::NotRead142, "0"},
        {ConfigId::NotRead145, "1"},
        {ConfigId::WorkingDirectory, "."},
        {ConfigId::NotRead149, ""},
        {ConfigId::RuntimeDownloadAddress, ""},
        {ConfigId::UnpackedRuntimeSize, "135809536"},
        {ConfigId::PreferredJvmLibraryFolder, ""},
        {ConfigId::RuntimeJarsPacked, "0"},
        {ConfigId::InstallerStyleUninstaller, "0"},
        {ConfigId::NoPreparationDialog, "0"},
        {ConfigId::UninstallerHonoursConsole, "0"},
        {ConfigId::DownloadRuntimeWithoutAsking, "0"},
        {ConfigId::GlobalSingleInstanceName, "0"},
        {ConfigId::NoStartupTimeout, "0"},
        {ConfigId::InstallationsValueName, "0000-0000-0000-0001"},
        {ConfigId::PreferInstalledRuntime, "0"},
        {ConfigId::SplashSettingForJava, "0"},
        {ConfigId::NotRead164, "1"},
        {ConfigId::OnlyOwnRuntimes, "0"},
        {ConfigId::ReadDefaultVmOptionsFile, "0"},
        {ConfigId::ProductFamily, "i"},
        {ConfigId::ApplicationDirectory, "."},
        {ConfigId::NativeLibraryFolders, "${launcher:sys.launcherTempDirectory}\\user"},
        {ConfigId::SingleInstance, "1"},
        {ConfigId::ActivateRunningInstance, "1"},
        {ConfigId::LongTempFolderPath, "0"},
        {ConfigId::ShortenLongPath, "0"},
        {ConfigId::RemoveJavaOptionVariables, "1"},
        // Splash text settings: the version line, then a second line below it.
        {ConfigId::SplashFirstLineX, "20"},       // x
        {ConfigId::SplashFirstLineY, "175"},      // y
        {ConfigId::SplashFirstLineText, "Version 1.0"},
        {ConfigId::SplashFirstLineFontName, "Dialog"},   // font name, not handed to the Java side
        {ConfigId::SplashFirstLineFontSize, "12"},       // font size
        {ConfigId::SplashFirstLineColour, "0,0,0"},    // colour
        {ConfigId::SplashFirstLineFontWeight, "1"},        // font weight (bold)
        {ConfigId::SplashSecondLineX, "20"},
        {ConfigId::SplashSecondLineY, "195"},
        {ConfigId::SplashSecondLineText, ""},
        {ConfigId::SplashSecondLineFontName, "Dialog"},
        {ConfigId::SplashSecondLineFontSize, "11"},
        {ConfigId::SplashSecondLineColour, "0,0,0"},
        {ConfigId::SplashSecondLineFontWeight, "0"},
        {ConfigId::VersionRuleCount, "0"},
    };

    // Converted once here for the three messages that name the product: Downloading, Preparing and
    // ProductCaption.
    const std::u16string product = utf16(productName);
    // Appended to the end of both "no JVM could be found" messages as the place to get a runtime.
    const std::u16string vendor = u"https://adoptium.net";
    // The texts keep their "{0}" and "%S" or "%.2f" placeholders exactly as written; nothing in
    // this function fills them in.
    d.messages = {
        {MessageId::ErrorCaption, u"Error"},
        {MessageId::NoJvmFound, u"No JVM could be found on your system.\nPlease define ZOLTA_JAVA_HOME\n"
               u"to point to an installed JDK or JRE or download a JRE from " + vendor + u"."},
        {MessageId::JvmOnPathDamaged, u"The JVM found in your path is damaged.\nPlease reinstall or define "
               u"ZOLTA_JAVA_HOME\nto point to an installed JDK or JRE."},
        {MessageId::VariableNotAJava, u"The {0} environment variable does not\npoint to a working JDK or JRE."},
        {MessageId::JvmDamaged, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed JDK or JRE."},
        {MessageId::JvmNotStarted, u"The JVM could not be started. The maximum heap size (-Xmx) might be too large "
               u"or an antivirus or firewall tool could block the execution."},
        {MessageId::PathEntryNotFound, u"File or directory {0} not found or empty\n"},
        {MessageId::WrongParameterUsage, u"Wrong Parameter Usage"},
        {MessageId::VariableNotDefined, u"The environment variable {0} has to be defined"},
        {MessageId::InternalError, u"An internal error occurred (error code: {0})"},
        {MessageId::MainClassNotLoaded, u"Couldn't load main class."},
        {MessageId::MainMethodNotFound, u"Main method not found."},
        {MessageId::ErrorText, u"Error"},
        {MessageId::Ok, u"Ok"},
        {MessageId::ErrorStartingUp, u"An error occurred while starting up {0}:"},
        {MessageId::PowerUserRequired, u"You must be at least Poweruser to run this program."},
        {MessageId::NoJvmOfBitnessFound, u"No JVM could be found on your system.\nPlease define ZOLTA_JAVA_HOME\n"
               u"to point to an installed {0}-bit JDK or JRE or download a JRE from " +
                   vendor + u"."},
        {MessageId::Variable32BitNotAJava, u"The {0} environment variable does not\npoint to a working 32-bit JDK or JRE."},
        {MessageId::Variable64BitNotAJava, u"The {0} environment variable does not\npoint to a working 64-bit JDK or JRE."},
        {MessageId::Jvm32BitDamaged, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed 32-bit JDK or JRE."},
        {MessageId::Jvm64BitDamaged, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed 64-bit JDK or JRE."},
        {MessageId::Downloading, product + u" is downloading the Java(TM) Runtime Environment. Please wait."},
        {MessageId::NoInternetLibrary, u"Cannot initialize wininet.dll. Please install\nInternet Explorer 3.0 or higher."},
        {MessageId::DownloadFailed, u"Error downloading the Java(TM) Runtime Environment.\nPlease check your "
                u"internet connection and start setup again."},
        {MessageId::ChooseJavaExe, u"Please choose the file \"java.exe\" of the JRE"},
        {MessageId::LocateOrDownloadRuntime, u"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                u"system. You can locate or download a suitable %S-bit JRE."},
        {MessageId::LocateRuntime, u"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                u"system. Please locate a suitable %S-bit JRE."},
        {MessageId::Preparing, product + u" is preparing the wizard which will guide you through the rest of "
                          u"the setup process."},
        {MessageId::DownloadProgress, u"%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s"},
        {MessageId::InitializingConnection, u"Initializing connection ..."},
        {MessageId::DownloadButton, u"Download"},
        {MessageId::LocateButton, u"Locate"},
        {MessageId::CancelButton, u"Cancel"},
        {MessageId::ProductCaption, product},
        {MessageId::JvmStartFailedUseManual, u"The Java(TM) VM could not be started. Please restart\nthe installation.You may "
                u"use the parameter \"/manual\"\nto download or manually select a different VM."},
        {MessageId::LastStartFailed, u"The installer did not start up correctly on the last run.\nThis is probably "
                u"caused by a corrupted Java VM.\nDo you want to download or manually select "
                u"the JVM?"},
        {MessageId::InstallationFileCorrupted, u"The installation file is corrupted. If it is a download please try it again."},
        {MessageId::NotEnoughDiskSpace, u"Not Enough Disk Space"},
        {MessageId::MinimumVersionLabel, u"minimum version:"},
        {MessageId::MaximumVersionLabel, u"maximum version:"},
    };
    return d;
}

// Starts from the installer's full result, so every entry not overridden below keeps the
// installer's value and its position in the block.
MediaDescription uninstallerDefaults(const std::string& productName) {
    MediaDescription d = installerDefaults(productName);
    // The uninstaller's block is written with check flag 0.
    d.checkFlag = 0;
    // With this set, runtimeJarProblem returns at once, so the uninstaller needs no included
    // runtime jar.
    d.uninstaller = true;
    // Every id listed here is already in the installer list, so setConfig replaces each one where
    // it stands and appends none. For example, ApplicationName becomes "Demo Product Uninstaller",
    // and UnpackedRuntimeSize and InstallationsValueName are reset.
    for (const auto& [id, text] : std::vector<std::pair<int32_t, std::string>>{
             {ConfigId::ApplicationName, productName + " Uninstaller"},
             {ConfigId::RedirectErrorOutput, "0"},
             {ConfigId::ErrorOutputFile, "error.log"},
             {ConfigId::LauncherClassFlag, "1"},
             {ConfigId::ExecutableKind, "1"},
             {ConfigId::MainClass, "com.tarvelink.runtime.installer.Uninstaller"},
             {ConfigId::JvmSearchSequence, "B.\\jre;R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"},
             {ConfigId::WorkingDirectory, ".."},
             {ConfigId::UnpackedRuntimeSize, "0"},
             {ConfigId::InstallerStyleUninstaller, "1"},
             {ConfigId::InstallationsValueName, ""},
             {ConfigId::ReadDefaultVmOptionsFile, "1"},
             {ConfigId::NativeLibraryFolders, ".\\.tarvelink;.\\.tarvelink\\user"},
         })
        setConfig(d, id, text);
    // Keeps the messages whose numeric ids lie from ErrorCaption through Jvm64BitDamaged,
    // inclusive. The test compares id values, not positions in the list, and erase_if keeps the
    // remaining messages in their order.
    std::erase_if(d.messages, [](const auto& message) {
        return message.first < MessageId::ErrorCaption || message.first > MessageId::Jvm64BitDamaged;
    });
    return d;
}

}  // namespace mkmedia
