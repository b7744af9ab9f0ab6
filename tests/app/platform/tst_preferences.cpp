/*
 * Checks Preferences, a JSON file of typed values. Each setter writes to disk, a new Preferences
 * on the same path reads the values back, and the changed signal fires once per key set or
 * removed. Tests cover types kept across reopening, batch writes, skipped writes for unchanged
 * values, file permissions and starting over from an unreadable file.
 */
#include "platform/preferences.h"
#include "test_env.h"

#include <QFile>
#include <QtTest>

class TstPreferences : public QObject
{
    Q_OBJECT
private slots:
    void valuesKeepTheirTypesAcrossReopen()
    {
        TestEnv env;
        const QString path = env.path() + "/prefs/preferences.json";
        {
            Preferences p(path);
            QVERIFY(p.setString("s", "১২৩ text"));
            QVERIFY(p.setInt("i", 12));
            // 2^53 + 1 cannot be held exactly in a double, so an exact read-back shows that
            // integers are stored as integers.
            QVERIFY(p.setInt("big", 9007199254740993LL));
            QVERIFY(p.setDouble("d", 12.0));
            QVERIFY(p.setBool("b", true));
            QVERIFY(p.setStringList("l", { "a", "", "c" }));
        }
        Preferences p(path);
        QCOMPARE(p.getString("s"), std::optional<QString>("১২৩ text"));
        QCOMPARE(p.getInt("i"), std::optional<qint64>(12));
        QCOMPARE(p.getInt("big"), std::optional<qint64>(9007199254740993LL));
        QCOMPARE(p.getDouble("d"), std::optional<double>(12.0));
        QVERIFY(!p.getInt("d").has_value()); // a double is not read back as an int
        // Getters answer nullopt when the stored type differs, rather than converting.
        QVERIFY(!p.getString("i").has_value());
        QCOMPARE(p.getBool("b"), std::optional<bool>(true));
        QCOMPARE(p.getStringList("l"), std::optional<QStringList>(QStringList { "a", "", "c" }));
        // intOr answers the given default for a missing key.
        QCOMPARE(p.intOr("missing", 7), 7);
    }

    void removeAndClear()
    {
        TestEnv env;
        const QString path = env.path() + "/p.json";
        Preferences p(path);
        p.setString("a", "1");
        p.setString("b", "2");
        p.setString("c", "3");
        QSignalSpy spy(&p, &Preferences::changed);
        QVERIFY(p.removeAll({ "a", "b" }));
        // One changed signal per removed key.
        QCOMPARE(spy.count(), 2);
        Preferences reopened(path);
        QCOMPARE(reopened.keys(), QStringList { "c" });
        QVERIFY(reopened.clear());
        QVERIFY(Preferences(path).keys().isEmpty());
    }

    void severalKeysInOneWriteAndNoWriteForTheSameValue()
    {
        TestEnv env;
        const QString path = env.path() + "/p.json";
        Preferences p(path);
        QSignalSpy spy(&p, &Preferences::changed);
        QVERIFY(
            p.setValues({ { "name", QString("Rahim") }, { "due", 12.5 }, { "n", QVariant::fromValue<qlonglong>(3) } }));
        // One signal per key, all from a single setValues call.
        QCOMPARE(spy.count(), 3);
        {
            Preferences reopened(path);
            QCOMPARE(reopened.getString("name"), std::optional<QString>("Rahim"));
            QCOMPARE(reopened.getDouble("due"), std::optional<double>(12.5));
            QCOMPARE(reopened.getInt("n"), std::optional<qint64>(3));
        }
        // The same values again: nothing to write (the file, taken away, is not written back), listeners still hear.
        QVERIFY(QFile::remove(path));
        QVERIFY(p.setValues({ { "name", QString("Rahim") }, { "due", 12.5 } }));
        QVERIFY(p.setString("name", "Rahim"));
        QVERIFY(!QFile::exists(path));
        // Three more signals: two from setValues and one from setString, although nothing was
        // written.
        QCOMPARE(spy.count(), 6);
        // A changed value writes everything held.
        QVERIFY(p.setString("name", "Karim"));
        Preferences reopened(path);
        QCOMPARE(reopened.getString("name"), std::optional<QString>("Karim"));
        // due, not set again since the file was removed, is written back from what p holds.
        QCOMPARE(reopened.getDouble("due"), std::optional<double>(12.5));
    }

    void fileIsReadableByOwnerOnly()
    {
        TestEnv env;
        const QString path = env.path() + "/p.json";
        Preferences p(path);
        p.setString("session", "secret");
        const auto perms = QFile(path).permissions();
        QVERIFY(perms & QFileDevice::ReadOwner);
        // Neither group nor others may read the file.
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    }

    void corruptFileStartsEmpty()
    {
        TestEnv env;
        const QString path = env.path() + "/p.json";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
        f.close();
        Preferences p(path);
        // Unparsable JSON gives no keys, and the next write replaces the file.
        QVERIFY(p.keys().isEmpty());
        QVERIFY(p.setBool("x", false));
        QCOMPARE(Preferences(path).getBool("x"), std::optional<bool>(false));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"
