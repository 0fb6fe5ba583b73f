// The creation of the stand-in VM: the options it accepts and refuses, the JNI versions, one VM at a time.
#include "standin_jvm_test.h"

using namespace testing_support;

namespace {

// Each case puts "-Dx=1", a recognised option, before the one under test, so the outcome depends
// on the second option alone. The ignore flag only spares unknown options that begin with "-X" or
// "_". That is why "-foo", "-cp", "classic", "--add-opens" without "=" and "--bogus=1" fail even
// when it is set.
TEST_F(StandinJvm, ChecksOptionsAsARealVmDoes) {
    struct Case {
        const char* option;
        jboolean ignoreUnrecognized;
        jint result;
    };
    const Case cases[] = {
        {"-Dzolta.tempDir=C:\\temp", JNI_FALSE, JNI_OK},
        {"-Xss2m", JNI_FALSE, JNI_OK},
        {"-Xmx512m", JNI_FALSE, JNI_OK},
        {"-XX:+UseSerialGC", JNI_FALSE, JNI_OK},
        {"-verbose:gc", JNI_FALSE, JNI_OK},
        {"-ea:com.zolta...", JNI_FALSE, JNI_OK},
        {"-dsa", JNI_FALSE, JNI_OK},
        {"-javaagent:agent.jar", JNI_FALSE, JNI_OK},
        {"--add-opens=java.base/java.lang=ALL-UNNAMED", JNI_FALSE, JNI_OK},
        {"--module-path=mods", JNI_FALSE, JNI_OK},
        {"--enable-native-access=ALL-UNNAMED", JNI_FALSE, JNI_OK},
        {"-Xfoo", JNI_TRUE, JNI_OK},
        {"_internal", JNI_TRUE, JNI_OK},
        {"-Xfoo", JNI_FALSE, JNI_ERR},
        {"_internal", JNI_FALSE, JNI_ERR},
        {"-foo", JNI_TRUE, JNI_ERR},
        {"--add-opens", JNI_TRUE, JNI_ERR},
        {"--bogus=1", JNI_TRUE, JNI_ERR},
        {"-cp", JNI_TRUE, JNI_ERR},
        {"classic", JNI_TRUE, JNI_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(start({"-Dx=1", c.option}, c.ignoreUnrecognized), c.result);
        // The VM pointer is set exactly when creation returned JNI_OK. Each case destroys its VM
        // so that the next start is not refused as a second VM.
        EXPECT_EQ(vm != nullptr, c.result == JNI_OK);
        destroy();
    }
}

TEST_F(StandinJvm, RefusesOldVersionsAndASecondVm) {
    // A refused JNI version fails the creation with JNI_EVERSION before any VM exists.
    EXPECT_EQ(start({}, JNI_TRUE, JNI_VERSION_1_1), JNI_EVERSION);
    EXPECT_EQ(vm, nullptr);
    ASSERT_EQ(start({}), JNI_OK);
    JavaVM* first = vm;
    EXPECT_EQ(start({}), JNI_EEXIST);
    // A refused start leaves vm null, as the cases above check, so the first VM is put back into
    // vm.
    vm = first;
}

}  // namespace
