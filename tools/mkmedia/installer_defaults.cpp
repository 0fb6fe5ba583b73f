#include "installer_defaults.h"

#include "utf8.h"

namespace mkmedia {

MediaDescription installerDefaults(const std::string& productName) {
    MediaDescription d;
    d.checkFlag = 1;
    d.productName = productName;
    d.config = {
        {101, productName},
        {102, "1"},
        {103, productName + "_error.log"},
        {104, "0"},
        {105, "output.log"},
        {106, "0"},
        {107, "5"},
        {108, "0"},
        {121, ""},
        {122, "com.tarvelink.runtime.installer.Installer"},
        {123, ""},
        {124, ""},
        {125, "1"},
        {126, "21"},
        {127, ""},
        {128, "R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"},
        {130, "0"},
        {131, "0"},
        {132, ""},
        {133, "0"},
        {141, "0"},
        {142, "0"},
        {145, "1"},
        {146, "."},
        {149, ""},
        {150, ""},
        {151, "135809536"},
        {152, ""},
        {153, "0"},
        {154, "0"},
        {155, "0"},
        {156, "0"},
        {157, "0"},
        {158, "0"},
        {159, "0"},
        {160, "0000-0000-0000-0001"},
        {161, "0"},
        {163, "0"},
        {164, "1"},
        {165, "0"},
        {166, "0"},
        {2001, "i"},
        {10003, "."},
        {10004, "${launcher:sys.launcherTempDirectory}\\user"},
        {10005, "1"},
        {10008, "1"},
        {10009, "0"},
        {10010, "0"},
        {10012, "1"},
        // Splash text settings: the version line, then a second line below it.
        {10109, "20"},       // x
        {10110, "175"},      // y
        {10111, "Version 1.0"},
        {10112, "Dialog"},   // font name, not handed to the Java side
        {10113, "12"},       // font size
        {10114, "0,0,0"},    // colour
        {10115, "1"},        // font weight (bold)
        {10116, "20"},
        {10117, "195"},
        {10118, ""},
        {10119, "Dialog"},
        {10120, "11"},
        {10121, "0,0,0"},
        {10122, "0"},
        {10200, "0"},
    };

    const std::u16string product = utf16(productName);
    const std::u16string vendor = u"https://adoptium.net";
    d.messages = {
        {1000, u"Error"},
        {1001, u"No JVM could be found on your system.\nPlease define ZOLTA_JAVA_HOME\n"
               u"to point to an installed JDK or JRE or download a JRE from " + vendor + u"."},
        {1002, u"The JVM found in your path is damaged.\nPlease reinstall or define "
               u"ZOLTA_JAVA_HOME\nto point to an installed JDK or JRE."},
        {1003, u"The {0} environment variable does not\npoint to a working JDK or JRE."},
        {1004, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed JDK or JRE."},
        {1005, u"The JVM could not be started. The maximum heap size (-Xmx) might be too large "
               u"or an antivirus or firewall tool could block the execution."},
        {1006, u"File or directory {0} not found or empty\n"},
        {1007, u"Wrong Parameter Usage"},
        {1008, u"The environment variable {0} has to be defined"},
        {1009, u"An internal error occurred (error code: {0})"},
        {1010, u"Couldn't load main class."},
        {1011, u"Main method not found."},
        {1012, u"Error"},
        {1013, u"Ok"},
        {1014, u"An error occurred while starting up {0}:"},
        {1015, u"You must be at least Poweruser to run this program."},
        {1016, u"No JVM could be found on your system.\nPlease define ZOLTA_JAVA_HOME\n"
               u"to point to an installed {0}-bit JDK or JRE or download a JRE from " +
                   vendor + u"."},
        {1017, u"The {0} environment variable does not\npoint to a working 32-bit JDK or JRE."},
        {1018, u"The {0} environment variable does not\npoint to a working 64-bit JDK or JRE."},
        {1019, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed 32-bit JDK or JRE."},
        {1020, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed 64-bit JDK or JRE."},
        {20001, product + u" is downloading the Java(TM) Runtime Environment. Please wait."},
        {20002, u"Cannot initialize wininet.dll. Please install\nInternet Explorer 3.0 or higher."},
        {20003, u"Error downloading the Java(TM) Runtime Environment.\nPlease check your "
                u"internet connection and start setup again."},
        {20004, u"Please choose the file \"java.exe\" of the JRE"},
        {20005, u"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                u"system. You can locate or download a suitable %S-bit JRE."},
        {20006, u"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                u"system. Please locate a suitable %S-bit JRE."},
        {20007, product + u" is preparing the wizard which will guide you through the rest of "
                          u"the setup process."},
        {20008, u"%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s"},
        {20009, u"Initializing connection ..."},
        {20010, u"Download"},
        {20011, u"Locate"},
        {20012, u"Cancel"},
        {20013, product},
        {20014, u"The Java(TM) VM could not be started. Please restart\nthe installation.You may "
                u"use the parameter \"/manual\"\nto download or manually select a different VM."},
        {20015, u"The installer did not start up correctly on the last run.\nThis is probably "
                u"caused by a corrupted Java VM.\nDo you want to download or manually select "
                u"the JVM?"},
        {20016, u"The installation file is corrupted. If it is a download please try it again."},
        {20018, u"Not Enough Disk Space"},
        {20019, u"minimum version:"},
        {20020, u"maximum version:"},
    };
    return d;
}

}  // namespace mkmedia
