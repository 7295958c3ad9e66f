// The shell tests' program: an application on the offscreen platform with theApp's
// keyboard filter installed, and a settings store and a data folder of their own in a
// fresh directory, set before anything can use the store (which fixes its place when it is
// named or first used).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/emu_app.h"
#include "app/settings_store.h"
#include "tests/support/machine_fixture.h"

int main(int argc, char** argv) {
    std::string config = (test::ScratchRoot() / "brisklet-shell-config-XXXXXX").string();
    if (!mkdtemp(config.data())) return 2;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", (config + "/data").c_str(), 1);  // the save states' folder
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int result = 0;
    {
        QApplication application(argc, argv);
        // As InitInstance names the store's place.
        CSettingsStore::SetRegistryKey("Corvale", QCoreApplication::applicationName().toUtf8().constData());
        QCoreApplication::setOrganizationName(QStringLiteral("Corvale"));
        theApp.InstallFilter(application);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    return result;
}
