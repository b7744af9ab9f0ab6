/*
 * Drives the C engine API against a real module. installModule copies the built test module to
 * data/app.so. propertiesFor points the module, asset and ICU paths at a data folder. Most tests
 * then create an engine, often wrap it in a view controller, and destroy that again.
 * ModuleLocation and ModuleArguments are checked on their own. QtEngine is reached by casting the
 * opaque engine handle, so a test can read the root view and the plugin registration order.
 */
#include "engine_api.h"
#include "module_arguments.h"
#include "module_location.h"
#include "qt_engine.h"
#include "test_env.h"

#include <QDir>
#include <QLabel>
#include <QtTest>

namespace {

// Owns the strings and the argv array that the C struct points into. A Properties must therefore
// outlive every CorvantaEngineProperties its get() returns.
struct Properties
{
    std::wstring module;
    std::wstring assets;
    std::wstring icu;
    std::vector<const char*> argv;
    QByteArray entry;
    CorvantaEngineProperties get()
    {
        CorvantaEngineProperties p {};
        p.module_path = module.c_str();
        p.assets_path = assets.c_str();
        p.icu_data_path = icu.c_str();
        // An empty entry and an empty argv become null pointers, which is what the engine sees
        // when nothing is set.
        p.entrypoint = entry.isEmpty() ? nullptr : entry.constData();
        p.entrypoint_argc = int(argv.size());
        p.entrypoint_argv = argv.empty() ? nullptr : argv.data();
        return p;
    }
};

// The stand-in module copied as data/app.so into a folder, as the installer lays it out.
QString installModule(const QString& folder)
{
    QDir().mkpath(folder + "/data/assets");
    const QString target = folder + "/data/app.so";
    QFile::copy(QStringLiteral(FAKE_ROOT_MODULE), target);
    return target;
}

Properties propertiesFor(const QString& dataFolder)
{
    // argv and entry stay empty, so the engine gets no arguments and its default entry.
    return Properties { (dataFolder + "/app.so").toStdWString(),
                        (dataFolder + "/assets").toStdWString(),
                        (dataFolder + "/icudtl.dat").toStdWString(),
                        {},
                        {} };
}

} // namespace

class TstQtEngine : public QObject
{
    Q_OBJECT
private slots:
    void moduleLocationAcceptsOnlyAbsolutePaths_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("dataFolder");
        // The expected data folder is the module's folder with its slashes turned forward.
        QTest::newRow("windows absolute")
            << "C:\\Program Files\\Tavo\\data\\app.so" << true << "C:/Program Files/Tavo/data";
        QTest::newRow("unc") << "\\\\server\\share\\data\\app.so" << true << "//server/share/data";
        QTest::newRow("unix absolute") << "/opt/tavo/data/app.so" << true << "/opt/tavo/data";
        QTest::newRow("relative") << "data\\app.so" << false << "";
        QTest::newRow("dot relative") << ".\\data\\app.so" << false << "";
        // "C:data" names a drive but no root, so it counts as relative, like the rows without a
        // drive.
        QTest::newRow("drive relative") << "C:data\\app.so" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void moduleLocationAcceptsOnlyAbsolutePaths()
    {
        TestEnv env;
        QFETCH(QString, module);
        QFETCH(bool, valid);
        QFETCH(QString, dataFolder);
        Properties p { module.toStdWString(), L"C:\\Tavo\\data\\assets", L"C:\\Tavo\\data\\icudtl.dat", {}, {} };
        const ModuleLocation location = ModuleLocation::fromProperties(p.get());
        QCOMPARE(location.isValid(), valid);
        if (valid)
            QCOMPARE(location.dataFolder(), dataFolder);
        else
            QVERIFY(!location.error().isEmpty());
    }

    void moduleArgumentsStartWithTheProgramName()
    {
        TestEnv env;
        Properties p = propertiesFor("/x/data");
        // The null argument becomes an empty string in entryArguments().
        p.argv = { "--shop", "a b", nullptr, "\xe0\xa7\xa7" };
        const CorvantaEngineProperties properties = p.get();
        ModuleArguments arguments("Corvanta Tavo", properties);
        // argc is 5: the program name plus the four given arguments.
        QCOMPARE(arguments.argc(), 5);
        QCOMPARE(QByteArray(arguments.argv()[0]), QByteArray("Corvanta Tavo"));
        QCOMPARE(QByteArray(arguments.argv()[2]), QByteArray("a b"));
        // Like a C argv, the array ends with a null at index argc.
        QVERIFY(arguments.argv()[5] == nullptr);
        QCOMPARE(arguments.entryArguments(), (QStringList { "--shop", "a b", "", QString::fromUtf8("\xe0\xa7\xa7") }));
    }

    void moduleInTheWorkingDirectoryIsNeverLoaded()
    {
        TestEnv env;
        installModule(env.path());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(env.path());
        Properties p { L"data\\app.so", L"data\\assets", L"data\\icudtl.dat", {}, {} };
        const CorvantaEngineProperties properties = p.get();
        CorvantaEngineRef engine = corvanta_engine_create(&properties);
        // The working directory is restored before the check, so a failing QVERIFY cannot return
        // with the process still inside the test folder.
        QDir::setCurrent(previous);
        // The relative path is refused even though data\app.so really exists in the working
        // directory.
        QVERIFY(engine == nullptr);
    }

    void engineBuildsTheModulesRootViewWithItsArguments()
    {
        TestEnv env;
        installModule(env.path());
        Properties p = propertiesFor(env.path() + "/data");
        p.argv = { "--shop", "a quoted argument" };
        const CorvantaEngineProperties properties = p.get();
        CorvantaEngineRef engine = corvanta_engine_create(&properties);
        QVERIFY(engine);
        CorvantaViewControllerRef controller = corvanta_view_controller_create(640, 480, engine);
        QVERIFY(controller);
        QCOMPARE(corvanta_view_controller_engine(controller), engine);
        CorvantaViewRef view = corvanta_view_controller_view(controller);
        QVERIFY(view);
        QVERIFY(corvanta_view_native_window(view) != nullptr);

        auto* root = qobject_cast<QLabel*>(reinterpret_cast<QtEngine*>(engine)->rootView());
        QVERIFY(root);
        // The module's root view joins its argv with "|". The program name comes first and the
        // entry arguments follow in order.
        QCOMPARE(root->text(), QStringLiteral("Corvanta Tavo|--shop|a quoted argument"));
        QCOMPARE(root->property("dataDir").toString(), env.path() + "/data");
        // The root view takes the 640 by 480 size the controller was created with.
        QCOMPARE(root->size(), QSize(640, 480));

        // The QPointer turns null once the widget is deleted, which proves that destroying the
        // controller deletes the root view.
        QPointer<QWidget> guard(root);
        corvanta_view_controller_destroy(controller);
        QVERIFY(guard.isNull());
    }

    void nextFrameCallbackRunsOnceAfterAPaint()
    {
        TestEnv env;
        installModule(env.path());
        Properties p = propertiesFor(env.path() + "/data");
        const CorvantaEngineProperties properties = p.get();
        CorvantaViewControllerRef controller
            = corvanta_view_controller_create(320, 200, corvanta_engine_create(&properties));
        QVERIFY(controller);
        CorvantaEngineRef engine = corvanta_view_controller_engine(controller);
        int frames = 0;
        // A lambda with no captures converts to a plain C function pointer; the frames counter is
        // passed as the callback's user data.
        corvanta_engine_set_next_frame_callback(
            engine, [](void* count) { ++*static_cast<int*>(count); }, &frames);
        corvanta_view_controller_force_redraw(controller);
        // QTRY_COMPARE keeps the event loop running until the forced paint has reached the
        // callback.
        QTRY_COMPARE(frames, 1);
        // A second redraw, with 50 ms of waiting, must leave the count at 1, so the callback runs
        // only once.
        corvanta_view_controller_force_redraw(controller);
        QTest::qWait(50);
        QCOMPARE(frames, 1);
        corvanta_view_controller_destroy(controller);
    }

    void registrarsOnlyForKnownPluginsInTheOrderAsked()
    {
        TestEnv env;
        installModule(env.path());
        Properties p = propertiesFor(env.path() + "/data");
        const CorvantaEngineProperties properties = p.get();
        CorvantaEngineRef engine = corvanta_engine_create(&properties);
        QVERIFY(engine);
        // Known plugin names give a registrar, while an unknown name or null gives none.
        QVERIFY(corvanta_engine_registrar(engine, "WindowManagerPlugin"));
        QVERIFY(corvanta_engine_registrar(engine, "AppLinksPlugin"));
        QVERIFY(!corvanta_engine_registrar(engine, "SomethingElse"));
        QVERIFY(!corvanta_engine_registrar(engine, nullptr));
        // Asking twice for the same name returns the same registrar.
        QCOMPARE(corvanta_engine_registrar(engine, "AppLinksPlugin"),
                 corvanta_engine_registrar(engine, "AppLinksPlugin"));
        // Only the first two entries are checked. They follow the order the registrars were asked
        // for, not the order of kPlatformPluginNames.
        QCOMPARE(reinterpret_cast<QtEngine*>(engine)->registrationOrder().mid(0, 2),
                 (QStringList { "WindowManagerPlugin", "AppLinksPlugin" }));
        corvanta_engine_destroy(engine);
    }

    void namedEntryIsUsedAndAMissingOneRefused()
    {
        TestEnv env;
        installModule(env.path());
        Properties p = propertiesFor(env.path() + "/data");
        // Naming the module's other exported function makes the engine build that function's view
        // instead of the default one.
        p.entry = "other_entry";
        CorvantaEngineProperties properties = p.get();
        CorvantaViewControllerRef controller
            = corvanta_view_controller_create(100, 100, corvanta_engine_create(&properties));
        QVERIFY(controller);
        QCOMPARE(reinterpret_cast<QtEngine*>(corvanta_view_controller_engine(controller))->rootView()->objectName(),
                 QStringLiteral("otherView"));
        corvanta_view_controller_destroy(controller);

        p.entry = "no_such_entry";
        properties = p.get();
        // An entry name the module does not export makes create return null.
        QVERIFY(corvanta_engine_create(&properties) == nullptr);
    }

    void missingModuleGivesNoEngine()
    {
        TestEnv env;
        Properties p = propertiesFor(env.path() + "/data");
        const CorvantaEngineProperties properties = p.get();
        // With no module file in the folder, create returns null. A controller over a null engine
        // is null too.
        QVERIFY(corvanta_engine_create(&properties) == nullptr);
        QVERIFY(corvanta_view_controller_create(10, 10, nullptr) == nullptr);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstQtEngine)
#include "tst_qt_engine.moc"
