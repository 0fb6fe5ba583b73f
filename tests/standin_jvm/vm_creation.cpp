// The creation of the stand-in VM: the JNI versions, the options and what the creation records.
#include "vm_creation.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "class_files.h"
#include "scenario.h"
#include "vm_state.h"

namespace standin_jvm {

// Used both when the default init arguments are queried and when a VM is created. Any version not
// in this list, JNI_VERSION_1_1 among them, is refused.
bool supportedVersion(jint version) {
    for (jint known : {JNI_VERSION_1_2, JNI_VERSION_1_4, JNI_VERSION_1_6, JNI_VERSION_1_8, JNI_VERSION_9, JNI_VERSION_10}) {
        if (version == known) return true;
    }
    return false;
}

namespace {

// rfind starting at 0 can only match at position 0, so this is a prefix test that never scans the
// rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether a real VM of our time knows the option (see vm_creation.h).
bool recognised(const std::string& option) {
    // These must match the whole option. Forms with a value, such as "-Xlog:" or "-Xss512k", are
    // matched by the prefixes below, and "-splash:none" matches neither list.
    static const char* const exact[] = {"-verbose", "-ea", "-da", "-esa", "-dsa", "-enableassertions",
                                        "-disableassertions", "-enablesystemassertions", "-disablesystemassertions",
                                        "-Xint", "-Xmixed", "-Xcomp", "-Xbatch", "-Xrs", "-Xdebug", "-Xnoclassgc",
                                        "-Xfuture", "-Xdiag", "-Xlog", "-Xshare", "-XshowSettings"};
    static const char* const prefixes[] = {"-D", "-verbose:", "-ea:", "-da:", "-enableassertions:", "-disableassertions:",
                                           "-agentlib:", "-agentpath:", "-javaagent:", "-Xss", "-Xmx", "-Xms", "-Xmn",
                                           "-Xcheck:", "-Xlog:", "-XX:", "-Xbootclasspath/a:", "-Xshare:", "-Xverify:",
                                           "-Xrunjdwp:", "-Xloggc:", "-XshowSettings:", "--add-modules=", "--add-opens=",
                                           "--add-exports=", "--add-reads=", "--module-path=", "--upgrade-module-path=",
                                           "--limit-modules=", "--patch-module=", "--enable-native-access=",
                                           "--illegal-access="};
    for (const char* text : exact) {
        if (option == text) return true;
    }
    for (const char* prefix : prefixes) {
        if (startsWith(option, prefix)) return true;
    }
    return false;
}

// Each C runtime keeps a copy of the environment of its own: a launcher has to clear the variables in
// every copy a VM may read.
void recordJavaOptionVariables() {
    using GetenvFn = char*(__cdecl*)(const char*);
    // GetModuleHandleW does not load the library, so the ucrt column reads "(not loaded)" unless
    // ucrtbase is already in the process.
    HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll");
    auto ucrtGetenv = ucrt ? reinterpret_cast<GetenvFn>(reinterpret_cast<void*>(GetProcAddress(ucrt, "getenv"))) : nullptr;
    auto shown = [](const char* value) { return value ? std::string(value) : std::string("(unset)"); };
    for (const char* name : {"_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS"}) {
        std::string process = "(unset)";
        // The first call returns the size including the terminator, and the second returns the
        // length without it, so the resize drops it. A value "ab" gives size 3, then 2.
        if (DWORD size = GetEnvironmentVariableA(name, nullptr, 0)) {
            process.assign(size, '\0');
            process.resize(GetEnvironmentVariableA(name, process.data(), size));
        }
        // std::getenv reads the copy of this module's own C runtime, which can differ from both
        // the process block and ucrtbase's copy.
        vm->javaOptionVariables.push_back(std::string(name) + " process=" + process + " crt=" + shown(std::getenv(name)) +
                                          " ucrt=" + (ucrtGetenv ? shown(ucrtGetenv(name)) : "(not loaded)"));
    }
}

}  // namespace

jint createVm(const JavaVMInitArgs* arguments) {
    // The version and the option count are checked before any Vm is allocated, so these two errors
    // leave vm unset.
    if (!supportedVersion(arguments->version)) return JNI_EVERSION;
    if (arguments->nOptions < 0 || (arguments->nOptions && !arguments->options)) return JNI_EINVAL;
    vm = new Vm();
    vm->createThread = GetCurrentThreadId();
    recordJavaOptionVariables();
    // Records whether comctl32.dll was already loaded when the VM was created.
    vm->commonControlsLoaded = GetModuleHandleW(L"comctl32.dll") != nullptr;
    // Without -Djava.class.path the class path is ".", and that value is also written back as the
    // property below.
    std::string classPath = ".";
    for (jint i = 0; i < arguments->nOptions; ++i) {
        const JavaVMOption& option = arguments->options[i];
        if (!option.optionString) {
            std::fputs("stand-in JVM: an option without text\n", stderr);
            return JNI_EINVAL;
        }
        std::string text = option.optionString;
        vm->options.push_back(text);
        if (text == "exit") {
            // The exit hook's function pointer travels in extraInfo. "abort" and "vfprintf" are
            // accepted, and nothing more is done with them.
            vm->exitHook = reinterpret_cast<void(JNICALL*)(jint)>(option.extraInfo);
        } else if (text == "abort" || text == "vfprintf") {
        } else if (startsWith(text, "-D")) {
            // "-Dkey" without '=' gives an empty value, and "-Da=b=c" gives key a with value
            // "b=c". A later duplicate key overwrites the earlier one.
            size_t equals = text.find('=');
            std::string key = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
            vm->properties[key] = value;
            if (key == "java.class.path") classPath = value;
        } else if (!recognised(text)) {
            // ignoreUnrecognized skips only options starting with -X or _; any other unknown
            // option still fails the creation.
            if (arguments->ignoreUnrecognized && (startsWith(text, "-X") || startsWith(text, "_"))) continue;
            std::fprintf(stderr, "Unrecognized option: %s\n", text.c_str());
            std::fflush(stderr);
            return JNI_ERR;
        }
    }
    vm->properties["java.class.path"] = classPath;
    // emplace keeps a java.version or java.vm.name that was given with -D.
    vm->properties.emplace("java.version", "17-standin");
    vm->properties.emplace("java.vm.name", "stand-in VM");
    setClassPath(classPath);
    // Declarations are read at creation, so one such as throwFrom holds from the first call after
    // JNI_CreateJavaVM returns.
    readScenarioDeclarations();
    return JNI_OK;
}

}  // namespace standin_jvm
