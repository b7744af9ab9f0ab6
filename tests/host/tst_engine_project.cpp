/*
 * Checks EngineProject, which derives the data folder from the executable's path and joins the
 * assets, ICU data and module paths onto that folder. It also checks EngineProperties, which turns
 * a project into the C CorvantaEngineProperties struct the engine reads. A last slot pins the
 * order of kPlatformPluginNames.
 */
#include "engine_project.h"
#include "engine_properties.h"
#include "platform_plugin_names.h"
#include "test_env.h"

#include <QtTest>

class TstEngineProject : public QObject
{
    Q_OBJECT
private slots:
    void dataFolderIsBesideTheExecutable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("dataFolder");
        // The data folder is the executable's folder with a backslash and "data" appended. The
        // folder is cut at the last slash of either kind, so a forward-slash path keeps its own
        // slashes and still gets a backslash join.
        QTest::newRow("program files") << "C:\\Program Files\\Corvanta Tavo\\Corvanta Tavo.exe"
                                       << "C:\\Program Files\\Corvanta Tavo\\data";
        QTest::newRow("drive root") << "D:\\tavo.exe"
                                    << "D:\\data";
        QTest::newRow("forward slashes") << "Z:/work/build/Corvanta Tavo.exe"
                                         << "Z:/work/build\\data";
        // No folder part: nothing safe to load from, and certainly not the working directory.
        QTest::newRow("bare name") << "Corvanta Tavo.exe"
                                   << "";
        // An empty executable path gives an empty data folder, the same as a bare name.
        QTest::newRow("empty") << ""
                               << "";
    }
    void dataFolderIsBesideTheExecutable()
    {
        TestEnv env;
        QFETCH(QString, executable);
        QFETCH(QString, dataFolder);
        QCOMPARE(QString::fromStdWString(EngineProject::dataFolderBeside(executable.toStdWString())), dataFolder);
    }

    void projectPathsAreJoinedToTheDataFolder()
    {
        TestEnv env;
        const EngineProject project(L"C:\\Tavo\\data");
        QCOMPARE(QString::fromStdWString(project.assetsPath()), QStringLiteral("C:\\Tavo\\data\\assets"));
        QCOMPARE(QString::fromStdWString(project.icuDataPath()), QStringLiteral("C:\\Tavo\\data\\icudtl.dat"));
        QCOMPARE(QString::fromStdWString(project.modulePath()), QStringLiteral("C:\\Tavo\\data\\app.so"));
        // A new project has no entry point and zero for both GPU preference and UI thread policy.
        QVERIFY(project.entrypoint().empty());
        QCOMPARE(project.gpuPreference(), 0);
        QCOMPARE(project.uiThreadPolicy(), 0);
    }

    void propertiesCarryTheArgumentsInOrder()
    {
        TestEnv env;
        EngineProject project(L"C:\\Tavo\\data");
        // The empty argument keeps its own slot, and the multibyte UTF-8 argument passes through
        // byte for byte.
        project.setEntrypointArguments({ "--shop", "a quoted argument", "", "\xe0\xa7\xa7" });
        const EngineProperties properties(project);
        const CorvantaEngineProperties* p = properties.get();
        QCOMPARE(p->entrypoint_argc, 4);
        QCOMPARE(QByteArray(p->entrypoint_argv[0]), QByteArray("--shop"));
        QCOMPARE(QByteArray(p->entrypoint_argv[1]), QByteArray("a quoted argument"));
        QCOMPARE(QByteArray(p->entrypoint_argv[2]), QByteArray(""));
        QCOMPARE(QByteArray(p->entrypoint_argv[3]), QByteArray("\xe0\xa7\xa7"));
        // With no entry point set, the C field is null rather than an empty string.
        QVERIFY(p->entrypoint == nullptr);
        QCOMPARE(QString::fromWCharArray(p->module_path), QStringLiteral("C:\\Tavo\\data\\app.so"));

        const EngineProject bare(L"C:\\Tavo\\data");
        const EngineProperties none(bare);
        // A project with no arguments gives argc 0 and a null argv, not an empty array.
        QCOMPARE(none.get()->entrypoint_argc, 0);
        QVERIFY(none.get()->entrypoint_argv == nullptr);
    }

    void pluginsAreListedInRegistrationOrder()
    {
        TestEnv env;
        QStringList names;
        for (auto name : kPlatformPluginNames)
            names.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
        // The expected list fixes the registration order. Any reordering of kPlatformPluginNames
        // has to be matched here.
        QCOMPARE(names,
                 (QStringList { "AppLinksPlugin", "FileSelectorPlugin", "BluetoothThermalPrinterPlugin",
                                "ScreenInfoPlugin", "UrlLauncherPlugin", "WindowManagerPlugin" }));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstEngineProject)
#include "tst_engine_project.moc"
