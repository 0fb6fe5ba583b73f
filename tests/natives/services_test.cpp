// The service natives against the real service manager, with a service of ours (test_service.cpp):
// install, configure, start with arguments, stop through the progress-aware wait, remove. Every case
// uses its own service name and removes its service, also when it fails.
#include <windows.h>

#include <winsvc.h>

#include <gtest/gtest.h>

#include "natives_vm.h"
#include "owned_handles.h"
#include "services_natives.h"

using namespace testing_support;

namespace {

// JNI method descriptors for the natives called below: the parenthesised part lists the parameters
// (String, boolean Z, int I, String array), and the letter after it is the return type. This one
// takes three strings and returns an int.
constexpr char kInstall[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I";
// Nine parameters: name, display name, a string left null here, two ints (service type and start
// type), then four strings, the last being the description.
constexpr char kChangeConfig[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;"
    "Ljava/lang/String;Ljava/lang/String;)I";
constexpr char kSetRestart[] = "(Ljava/lang/String;ZIII)I";
constexpr char kSetDelayed[] = "(Ljava/lang/String;Z)I";
constexpr char kStop[] = "(Ljava/lang/String;I)I";
constexpr char kStart[] = "(Ljava/lang/String;[Ljava/lang/String;)I";
constexpr char kNameOnly[] = "(Ljava/lang/String;)I";
constexpr char kBinary[] = "(Ljava/lang/String;)Ljava/lang/String;";

// Code the binary query appends to its leading space when no manager handle could be had.
constexpr jint kManagerNotOpened = 5000;
// What stopService0 returns when the service still has not stopped at the end of its wait. The
// stall cases expect it along with SERVICE_STOP_PENDING.
constexpr jint kStillRunning = 50001;

// A service's configuration as the manager reports it.
struct ServiceConfig {
    std::wstring account;
    std::wstring displayName;
    // Taken from the registry, not from QueryServiceConfigW. Empty when the value is absent.
    std::vector<std::wstring> dependencies;
    DWORD startType = 0;
};

ServiceConfig readConfig(const std::wstring& name) {
    ServiceConfig result;
    OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    // A null handle flows on into the size query below, which then simply fails. The failure is
    // caught only at the second query.
    OwnedService service(manager ? OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG) : nullptr);
    DWORD needed = 0;
    // The first call passes no buffer and only learns the size in needed. The struct size is added
    // so that the buffer is never smaller than the fixed part.
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + sizeof(QUERY_SERVICE_CONFIGW));
    auto config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    // Any failure, including a service that could not be opened, is recorded as a test failure and
    // returns an empty config, so later comparisons fail visibly instead of crashing.
    if (!service || !QueryServiceConfigW(service.get(), config, DWORD(buffer.size()), &needed)) {
        ADD_FAILURE() << "no configuration of " << narrow(name) << ": " << GetLastError();
        return result;
    }
    if (config->lpServiceStartName) result.account = config->lpServiceStartName;
    if (config->lpDisplayName) result.displayName = config->lpDisplayName;
    result.startType = config->dwStartType;
    // Wine's query leaves the dependencies out; the manager's record in the registry holds them.
    OwnedKey key;
    openKey(key, HKEY_LOCAL_MACHINE, (L"System\\CurrentControlSet\\Services\\" + name).c_str());
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), L"DependOnService", nullptr, nullptr, nullptr, &bytes) == ERROR_SUCCESS) {
        // Two extra zeroed characters guarantee the double NUL that ends the loop below, even if
        // the stored value lacks its terminators.
        std::vector<wchar_t> list(bytes / sizeof(wchar_t) + 2, L'\0');
        RegQueryValueExW(key.get(), L"DependOnService", nullptr, nullptr, reinterpret_cast<BYTE*>(list.data()), &bytes);
        // Walks the NUL-separated names: each step skips a name and its NUL, and the walk stops at
        // the empty string that marks the end.
        for (const wchar_t* at = list.data(); *at; at += wcslen(at) + 1) result.dependencies.push_back(at);
    }
    return result;
}

// Same two-step size query as readConfig, for the description text.
std::wstring readDescription(const std::wstring& name) {
    OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    OwnedService service(manager ? OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG) : nullptr);
    DWORD needed = 0;
    QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + sizeof(SERVICE_DESCRIPTIONW));
    auto description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer.data());
    if (!service || !QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                          DWORD(buffer.size()), &needed)) {
        // "(none)" tells a failed query apart from a service whose description is empty.
        return L"(none)";
    }
    return description->lpDescription ? description->lpDescription : L"";
}

// The state of a service once it left the pending states (or after half a minute): SERVICE_* or 0.
DWORD settledState(const std::wstring& name) {
    OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    OwnedService service(manager ? OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS) : nullptr);
    SERVICE_STATUS status{};
    // Polls every 100 ms for up to 30000 ms. If the service cannot be opened or queried at once,
    // status stays zeroed and 0 is returned.
    for (int waited = 0; service && QueryServiceStatus(service.get(), &status) && waited < 30000; waited += 100) {
        if (status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_STOPPED) break;
        Sleep(100);
    }
    return status.dwCurrentState;
}

// Fixture giving each case a unique service name and data folder, plus wrappers that call the
// Win32Services natives through the VM with that name.
class Services : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id in the name keeps concurrent test runs from colliding on the machine-wide
        // service database.
        const std::string id = std::string(test->name()) + "_" + std::to_string(GetCurrentProcessId());
        name = L"tvktest_" + widen(id);
        // The folder is passed to the service on its command line, and the service writes
        // arguments.txt there.
        folder = freshDir("services_" + id);
    }

    // Removes the service whatever state the case left it in: a stalled service is released first.
    void TearDown() override {
        // The release file must exist before the stop control. Otherwise a "stall" service stays
        // in STOP_PENDING and settledState runs out its half minute.
        writeFile(folder / "release", "");
        OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        OwnedService service(manager ? OpenServiceW(manager.get(), name.c_str(), SERVICE_STOP | DELETE) : nullptr);
        if (service) {
            SERVICE_STATUS status{};
            ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
            // Waiting for the stop lets the deletion find a settled service. DeleteService only
            // marks it; removal follows when the last handle closes.
            settledState(name);
            EXPECT_TRUE(DeleteService(service.get())) << GetLastError();
        }
        NativesVm::TearDown();
    }

    std::wstring binaryPath(const wchar_t* mode) {
        // Example: "\"<bin>\\test_service.exe\" quick \"<folder>\"". Both paths are quoted so
        // spaces in them survive, and the mode word selects the service's behaviour.
        return L"\"" + (binDir() / "test_service.exe").wstring() + L"\" " + mode + L" \"" + folder.wstring() + L"\"";
    }

    jint install(const wchar_t* mode) {
        return callInt("Win32Services", "installService0", kInstall,
                       {str(name), str(L"Test service " + name), str(binaryPath(mode))});
    }
    // The overload taking a jvalue lets the null-name cases pass nullArg() in place of the
    // fixture's name.
    jint byName(const char* method, jvalue serviceName) {
        return callInt("Win32Services", method, kNameOnly, {serviceName});
    }
    jint byName(const char* method) { return byName(method, str(name)); }
    std::wstring binaryOf(jvalue serviceName) {
        // On error, the returned text is a space followed by the decimal error code, for example "
        // 1060" for a missing service.
        return text(callObject("Win32Services", "getServiceBinary0", kBinary, {serviceName}));
    }
    jint start(jvalue arguments) { return callInt("Win32Services", "startService0", kStart, {str(name), arguments}); }
    jint stop(jint timeoutMs) { return callInt("Win32Services", "stopService0", kStop, {str(name), intArg(timeoutMs)}); }
    jint changeConfig(jvalue dependencies, jvalue account, jvalue description,
                      jint startType = SERVICE_DEMAND_START) {
        // The third argument is null, which leaves the binary path unchanged, as checked at the
        // end of ChangeConfigSetsDependenciesDescriptionAndStart.
        return callInt("Win32Services", "changeServiceConfig0", kChangeConfig,
                       {str(name), str(L"Changed " + name), nullArg(), intArg(SERVICE_WIN32_OWN_PROCESS),
                        intArg(startType), dependencies, account, nullArg(), description});
    }

    std::wstring name;
    fs::path folder;
};

TEST_F(Services, InstallQueryAndUninstall) {
    ASSERT_EQ(install(L"quick"), 0);
    EXPECT_EQ(install(L"quick"), jint(ERROR_SERVICE_EXISTS));
    // The status and start-type natives return a result as its negated value and errors as
    // positive codes, so the two can never be confused.
    EXPECT_EQ(byName("getStartType0"), -jint(SERVICE_DEMAND_START));
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_STOPPED));
    EXPECT_EQ(binaryOf(str(name)), binaryPath(L"quick"));
    EXPECT_EQ(readConfig(name).displayName, L"Test service " + name);
    // Stopping a service that never ran is an error, not a no-op.
    EXPECT_EQ(stop(0), jint(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(changeConfig(nullArg(), nullArg(), nullArg()), 0);
    // The results are not checked here. RestartAndDelayedStartPassTheManagersResults compares them
    // with the manager's own. These calls only have to leave the service removable.
    callInt("Win32Services", "setRestartServiceConfig0", kSetRestart,
            {str(name), boolArg(true), intArg(1000), intArg(1), intArg(60)});
    callInt("Win32Services", "setDelayedAutoStart0", kSetDelayed, {str(name), boolArg(true)});
    EXPECT_EQ(byName("uninstallService0"), 0);

    // Gone: every native reports the missing service.
    EXPECT_EQ(binaryOf(str(name)), L" 1060");
    for (const char* method : {"uninstallService0", "queryStatus0", "getStartType0"}) {
        EXPECT_EQ(byName(method), jint(ERROR_SERVICE_DOES_NOT_EXIST)) << method;
    }
    EXPECT_EQ(stop(0), jint(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_EQ(start(nullArg()), jint(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_EQ(changeConfig(nullArg(), nullArg(), nullArg()), jint(ERROR_SERVICE_DOES_NOT_EXIST));

    // The manager removes a deleted service only when its last handle is closed: the name is free
    // again, so none of the calls above kept a handle.
    EXPECT_EQ(install(L"quick"), 0);
}

// A null service name, or a null start argument, is an invalid parameter and reaches no service.
TEST_F(Services, NullNamesAndArgumentsAreInvalidParameters) {
    ASSERT_EQ(install(L"quick"), 0);
    const jint invalid = ERROR_INVALID_PARAMETER;
    // Only the name is null. A valid display name and path show that the name alone causes the
    // refusal.
    EXPECT_EQ(callInt("Win32Services", "installService0", kInstall, {nullArg(), str(L"x"), str(binaryPath(L"quick"))}),
              invalid);
    for (const char* method : {"uninstallService0", "queryStatus0", "getStartType0"}) {
        EXPECT_EQ(byName(method, nullArg()), invalid) << method;
    }
    EXPECT_EQ(binaryOf(nullArg()), L" 87");
    EXPECT_EQ(callInt("Win32Services", "stopService0", kStop, {nullArg(), intArg(0)}), invalid);
    EXPECT_EQ(callInt("Win32Services", "startService0", kStart, {nullArg(), nullArg()}), invalid);
    EXPECT_EQ(callInt("Win32Services", "setDelayedAutoStart0", kSetDelayed, {nullArg(), boolArg(true)}), invalid);
    EXPECT_EQ(callInt("Win32Services", "setRestartServiceConfig0", kSetRestart,
                      {nullArg(), boolArg(true), intArg(1000), intArg(1), intArg(60)}),
              invalid);
    EXPECT_EQ(callInt("Win32Services", "changeServiceConfig0", kChangeConfig,
                      {nullArg(), nullArg(), nullArg(), intArg(SERVICE_WIN32_OWN_PROCESS), intArg(SERVICE_AUTO_START),
                       nullArg(), nullArg(), nullArg(), nullArg()}),
              invalid);

    // A single null element in the argument array refuses the whole start. The two checks after it
    // confirm the service stayed stopped and unchanged.
    EXPECT_EQ(start(strings({L"one", nullptr, L"three"})), invalid);
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_STOPPED));
    EXPECT_EQ(byName("getStartType0"), -jint(SERVICE_DEMAND_START));
}

TEST_F(Services, ChangeConfigMapsTheSystemAccountOnly) {
    ASSERT_EQ(install(L"quick"), 0);
    // Pairs of the account passed in and the account the manager then reports. Only the exact
    // spellings "NT AUTHORITY\\LocalSystem" and "NT AUTHORITY\\System" become LocalSystem, while
    // the lower-case spelling is stored as given.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L".\\someone", L".\\someone"},
        {L"NT AUTHORITY\\LocalSystem", L"LocalSystem"},
        {L"nt authority\\localsystem", L"nt authority\\localsystem"},
        {L"NT AUTHORITY\\System", L"LocalSystem"},
    };
    for (const auto& [account, stored] : cases) {
        EXPECT_EQ(changeConfig(nullArg(), str(account), nullArg()), 0) << narrow(account);
        EXPECT_EQ(readConfig(name).account, stored) << narrow(account);
    }
}

TEST_F(Services, ChangeConfigSetsDependenciesDescriptionAndStart) {
    ASSERT_EQ(install(L"quick"), 0);
    // The empty entry between the doubled commas is dropped, leaving two dependencies.
    ASSERT_EQ(changeConfig(str(L"a,,b"), nullArg(), str(L"What it does"), SERVICE_AUTO_START), 0);
    ServiceConfig config = readConfig(name);
    EXPECT_EQ(config.dependencies, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(config.displayName, L"Changed " + name);
    EXPECT_EQ(readDescription(name), L"What it does");
    EXPECT_EQ(byName("getStartType0"), -jint(SERVICE_AUTO_START));
    EXPECT_EQ(binaryOf(str(name)), binaryPath(L"quick"));  // a null binary path leaves it

    // No list removes them all; no description leaves it.
    ASSERT_EQ(changeConfig(nullArg(), nullArg(), nullArg()), 0);
    EXPECT_TRUE(readConfig(name).dependencies.empty());
    EXPECT_EQ(readDescription(name), L"What it does");
}

// Names whose list in the manager's form (each name and its NUL, then the final NUL) takes `chars`
// characters, written with a doubled comma between two of them.
std::wstring dependenciesTaking(size_t chars) {
    std::wstring list;
    // Starts at 1 for the final NUL of the list.
    size_t taken = 1;
    for (int i = 0; taken < chars; ++i) {
        // Each name is capped at 100 characters and the last one is shortened to land exactly on
        // chars. Trace for 8192: 81 names of 100 characters take 1 + 81 × 101 = 8182, leaving a
        // last name of 9.
        const size_t length = std::min<size_t>(100, chars - taken - 1);
        std::wstring piece = L"dep" + std::to_wstring(i);
        // Pads with 'x' up to the length, or cuts the "dep" prefix short when the length is
        // smaller.
        piece.resize(length, L'x');
        // The doubled comma sits before the second name, so the exact count also checks that an
        // empty entry costs nothing.
        list += (i == 0 ? L"" : i == 1 ? L",," : L",") + piece;
        taken += length + 1;
    }
    return list;
}

// The list holds 8192 characters with its NULs; a longer one is refused and changes nothing.
TEST_F(Services, DependencyListMustFitItsBuffer) {
    ASSERT_EQ(install(L"quick"), 0);
    const std::wstring fits = dependenciesTaking(8192);
    ASSERT_EQ(changeConfig(str(fits), nullArg(), str(L"first")), 0);
    ServiceConfig config = readConfig(name);
    // Recounts in the manager's form: one for the final NUL, then each name plus its NUL.
    size_t chars = 1;
    for (const std::wstring& dependency : config.dependencies) chars += dependency.size() + 1;
    EXPECT_EQ(chars, 8192u);

    // 8193 characters, one too many.
    EXPECT_EQ(changeConfig(str(dependenciesTaking(8193)), nullArg(), str(L"second")), jint(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(readConfig(name).dependencies, config.dependencies);
    // The description sent with the refused call was not applied either, so the refusal comes
    // before any part of the change.
    EXPECT_EQ(readDescription(name), L"first");
}

TEST_F(Services, StartPassesItsArgumentsAndStopEndsIt) {
    ASSERT_EQ(install(L"quick"), 0);
    ASSERT_EQ(start(strings({L"one", L"two words", L"\u00e9t\u00e9"})), 0);
    ASSERT_EQ(settledState(name), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_RUNNING));
    // The service writes each argument on its own line as UTF-8. "été" arrives as its two-byte
    // UTF-8 sequences, so the strings cross JNI and the manager without loss.
    EXPECT_EQ(readFile(folder / "arguments.txt"), "one\ntwo words\n\xc3\xa9t\xc3\xa9\n");
    EXPECT_EQ(start(nullArg()), jint(ERROR_SERVICE_ALREADY_RUNNING));

    // A zero time-out still returns 0 with the status already STOPPED, so the stop waits for the
    // quick service to finish.
    EXPECT_EQ(stop(0), 0);
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_STOPPED));
    EXPECT_EQ(stop(0), jint(ERROR_SERVICE_NOT_ACTIVE));

    // Without arguments the service sees none.
    ASSERT_EQ(start(nullArg()), 0);
    ASSERT_EQ(settledState(name), DWORD(SERVICE_RUNNING));
    // The file is rewritten on each start, so an empty file shows that no arguments were passed.
    EXPECT_EQ(readFile(folder / "arguments.txt"), "");
}

// The wait for the stop follows the service's progress: a service that raises its checkpoint within
// its wait hint is waited for beyond the time-out; one without progress is given up.
TEST_F(Services, StopWaitsWhileTheServiceProgresses) {
    ASSERT_EQ(install(L"slow"), 0);
    ASSERT_EQ(start(nullArg()), 0);
    ASSERT_EQ(settledState(name), DWORD(SERVICE_RUNNING));
    // The "slow" service keeps reporting progress, so the wait continues past the zero time-out
    // until the service stops.
    EXPECT_EQ(stop(0), 0);
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_STOPPED));
}

TEST_F(Services, StopGivesUpOnAServiceWithoutProgress) {
    ASSERT_EQ(install(L"stall"), 0);
    ASSERT_EQ(start(nullArg()), 0);
    ASSERT_EQ(settledState(name), DWORD(SERVICE_RUNNING));
    // The "stall" service stays in STOP_PENDING until TearDown writes its release file.
    EXPECT_EQ(stop(0), kStillRunning);
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_STOP_PENDING));
}

// The time-out keeps the wait going past the wait hint of a service without progress: the call
// returns no sooner than the time-out has passed.
TEST_F(Services, StopWaitsAtLeastItsTimeOutForAServiceWithoutProgress) {
    ASSERT_EQ(install(L"stall"), 0);
    ASSERT_EQ(start(nullArg()), 0);
    ASSERT_EQ(settledState(name), DWORD(SERVICE_RUNNING));
    const jint timeoutMs = 3000;
    const ULONGLONG called = GetTickCount64();
    EXPECT_EQ(stop(timeoutMs), kStillRunning);
    // GetTickCount64 measures milliseconds since boot, so the difference is the wall time the stop
    // call took.
    EXPECT_GE(GetTickCount64() - called, ULONGLONG(timeoutMs));
    EXPECT_EQ(byName("queryStatus0"), -jint(SERVICE_STOP_PENDING));
}

// The manager's answers to failure actions and delayed start reach Java unchanged.
TEST_F(Services, RestartAndDelayedStartPassTheManagersResults) {
    ASSERT_EQ(install(L"quick"), 0);
    // Same parameters as the native call below, so both go through the same failure-actions
    // record.
    FailureActions actions = failureActions(true, 60000, 2, 86400);
    SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
    jint direct[2] = {};
    {
        OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        OwnedService service(OpenServiceW(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
        ASSERT_TRUE(service);
        // Each direct result uses the natives' convention: 0 on success, otherwise GetLastError().
        direct[0] = ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &actions.record)
                        ? 0 : jint(GetLastError());
        direct[1] = ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed)
                        ? 0 : jint(GetLastError());
    }
    EXPECT_EQ(callInt("Win32Services", "setRestartServiceConfig0", kSetRestart,
                      {str(name), boolArg(true), intArg(60000), intArg(2), intArg(86400)}),
              direct[0]);
    EXPECT_EQ(callInt("Win32Services", "setDelayedAutoStart0", kSetDelayed, {str(name), boolArg(true)}), direct[1]);

    // A negative count, or one beyond the bound, is refused before the manager is asked.
    for (jint count : {-1, kMaxRestartCount + 1}) {
        EXPECT_EQ(callInt("Win32Services", "setRestartServiceConfig0", kSetRestart,
                          {str(name), boolArg(true), intArg(60000), intArg(count), intArg(86400)}),
                  jint(ERROR_INVALID_PARAMETER))
            << count;
    }
    // Even with restart off and zero values, a missing service is reported with the manager's
    // error.
    EXPECT_EQ(callInt("Win32Services", "setRestartServiceConfig0", kSetRestart,
                      {str(L"tvktest_missing"), boolArg(false), intArg(0), intArg(0), intArg(0)}),
              jint(ERROR_SERVICE_DOES_NOT_EXIST));
}

struct ActionsCase {
    bool restart;
    int count;
    // Expected cActions of the record, which can be smaller than the size of types.
    DWORD recordCount;
    std::vector<SC_ACTION_TYPE> types;
};

TEST(FailureActionsRecord, FollowsTheRestartFlagAndCount) {
    const ActionsCase cases[] = {
        {true, 2, 3, {SC_ACTION_RESTART, SC_ACTION_RESTART, SC_ACTION_NONE}},
        {true, 0, 1, {SC_ACTION_RESTART}},
        {false, 2, 0, {SC_ACTION_RESTART}},
        {false, 0, 0, {SC_ACTION_RESTART}},
    };
    for (const ActionsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "restart " << c.restart << ", count " << c.count);
        FailureActions made = failureActions(c.restart, 60000, c.count, 86400);
        // A vector's move keeps its heap buffer, so lpsaActions must still equal the new owner's
        // data(); the assertion below checks it.
        FailureActions actions = std::move(made);  // the record keeps pointing at its actions
        EXPECT_EQ(actions.record.dwResetPeriod, 86400u);
        EXPECT_EQ(actions.record.lpRebootMsg, nullptr);
        EXPECT_EQ(actions.record.lpCommand, nullptr);
        EXPECT_EQ(actions.record.cActions, c.recordCount);
        ASSERT_EQ(actions.record.lpsaActions, actions.actions.data());
        ASSERT_EQ(actions.actions.size(), c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(actions.actions[i].Type, c.types[i]) << i;
            // Every action, including the closing "none", carries the restart delay.
            EXPECT_EQ(actions.actions[i].Delay, 60000u) << i;
        }
    }
}

// A manager that cannot be opened (on a database that does not exist): the binary query's error form.
TEST(ServiceBinary, ManagerNotOpened) {
    // serviceBinary is called directly with a database name, so the path where the manager cannot
    // be opened is reachable without changing the machine.
    EXPECT_EQ(serviceBinary(L"NoSuchDatabase", L"anything"), L" " + std::to_wstring(kManagerNotOpened));
    // A null database name opens the default database, so the failure moves on to the missing
    // service.
    EXPECT_EQ(serviceBinary(nullptr, L"tvktest_missing"), L" 1060");
}

}  // namespace
