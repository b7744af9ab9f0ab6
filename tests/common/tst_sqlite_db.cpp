/*
 * Checks the SqliteDb wrapper on real database files under the TestEnv path. It covers bound
 * parameters, transactions that undo themselves, the user version, table and column lookups, and
 * how SqliteError classifies a failure. Each slot opens its own file, so no data carries from one
 * slot to the next.
 */
#include "common/sqlite_db.h"
#include "test_env.h"

#include <QtTest>

class TstSqliteDb : public QObject
{
    Q_OBJECT
private slots:
    void boundValuesNeverChangeTheStatement()
    {
        TestEnv env;
        SqliteDb db(env.path() + "/t.db");
        db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, qty REAL)");
        // The text holds a quote, a semicolon and a comment marker. Because it is bound as a
        // value, it is stored literally and no second statement runs.
        const QString hostile = "x'); DROP TABLE t; --";
        // run() returns the number of rows changed, which is 1 per insert here.
        QCOMPARE(db.run("INSERT INTO t (name, qty) VALUES (?, ?)", { hostile, 1.5 }), 1);
        // A null QVariant binds as SQL NULL and reads back null. Non-ASCII text must round-trip
        // unchanged.
        QCOMPARE(db.run("INSERT INTO t (name, qty) VALUES (?, ?)", { "নাপা", QVariant() }), 1);
        QVERIFY(db.tableExists("t"));
        const auto rows = db.query("SELECT name, qty FROM t ORDER BY id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]["name"].toString(), hostile);
        QCOMPARE(rows[0]["qty"].toDouble(), 1.5);
        QCOMPARE(rows[1]["name"].toString(), QString("নাপা"));
        QVERIFY(rows[1]["qty"].isNull());
    }

    void transactionRollsBackWhenNotCommitted()
    {
        TestEnv env;
        SqliteDb db(env.path() + "/t.db");
        db.exec("CREATE TABLE t (v INTEGER)");
        {
            SqliteTransaction tx(db);
            db.run("INSERT INTO t VALUES (?)", { 1 });
        }
        QCOMPARE(db.scalar("SELECT count(*) FROM t").toInt(), 0);
        {
            SqliteTransaction tx(db);
            db.run("INSERT INTO t VALUES (?)", { 1 });
            tx.commit();
        }
        QCOMPARE(db.scalar("SELECT count(*) FROM t").toInt(), 1);
    }

    void versionsAndColumns()
    {
        TestEnv env;
        // The sub folder does not exist before this line, and opening still has to succeed.
        SqliteDb db(env.path() + "/sub/t.db");
        QCOMPARE(db.userVersion(), 0);
        db.setUserVersion(3);
        db.exec("CREATE TABLE t (a TEXT)");
        QVERIFY(db.columnExists("t", "a"));
        QVERIFY(!db.columnExists("t", "b"));
        // Closing and reopening shows the user version of 3 was written to the file itself, not
        // only held in memory.
        db.close();
        SqliteDb again(env.path() + "/sub/t.db");
        QCOMPARE(again.userVersion(), 3);
    }

    void errorsCarrySqliteMessage()
    {
        SqliteDb db(":memory:");
        try {
            db.exec("SELECT * FROM missing");
            QFAIL("no error");
        } catch (const SqliteError& e) {
            QVERIFY(e.message().contains("no such table"));
            // A missing table is the statement's fault, not a storage fault.
            QVERIFY(!e.isStorageFault());
        }
    }

    // A statement's own fault and a fault of the file are told apart, and the file is named.
    void errorsTellTheFilesFaultFromTheStatements()
    {
        TestEnv env;
        const QString path = env.path() + "/t.db";
        {
            SqliteDb db(path);
            db.exec("CREATE TABLE t (v INTEGER UNIQUE)");
            db.run("INSERT INTO t VALUES (1)");
            try {
                // A repeated value in a UNIQUE column is also the statement's fault: it is neither
                // a storage fault nor damage.
                db.run("INSERT INTO t VALUES (1)");
                QFAIL("no error");
            } catch (const SqliteError& e) {
                QVERIFY2(!e.isStorageFault() && !e.isDamage(), qPrintable(e.message()));
            }
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(QByteArray(100, 'x')), 100); // the header: no database any more
        file.close();
        // Opening the overwritten file does not throw; the damage only shows on the first read,
        // which is why only the query sits inside try.
        SqliteDb db(path);
        try {
            db.scalar("SELECT count(*) FROM t");
            QFAIL("no error");
        } catch (const SqliteError& e) {
            QVERIFY2(e.isDamage() && e.isStorageFault(), qPrintable(e.message()));
            // Both paths are made canonical, because the error may spell the same file
            // differently.
            QCOMPARE(QFileInfo(e.file()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        }
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstSqliteDb)
#include "tst_sqlite_db.moc"
