/*
 * Checks that each logging area can be switched on and off by QT_LOGGING_RULES, and that the plain
 * message pattern prints only the message text. The test binary runs itself again as a child with
 * --emit-log-lines. The child installs the pattern and writes a debug line and a warning line for
 * every area, plus one channel status report. The parent reads the child's merged output and
 * checks, for each rule set, which lines appear. Each rule set runs in a new process with its own
 * environment.
 */
#include "backend/channel_status_log.h"
#include "core/log_categories.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace {

// Pairs a category function with the name that lines and rules refer to. The rule cases only pass
// if this name equals the category's real name.
struct Area
{
    const QLoggingCategory& (*category)();
    const char* name;
};

// The "everything off" row silences every entry here. An empty output is demanded only when all of
// them are silenced.
const Area kAreas[] = {
    { lcUpdate, "corvanta.update" },
    { lcSession, "corvanta.session" },
    { lcAccess, "corvanta.access" },
    { lcShell, "corvanta.shell" },
    { lcStaff, "corvanta.staff" },
    { lcCounter, "corvanta.counter" },
    { lcDashboard, "corvanta.dashboard" },
    { lcPurchases, "corvanta.purchases" },
    { lcCheckout, "corvanta.checkout" },
    { lcPrint, "corvanta.print" },
    { lcScanner, "corvanta.scanner" },
    { lcBackend, "corvanta.backend" },
    { lcRealtime, "corvanta.backend.realtime" },
    { lcLocalBackend, "corvanta.localbackend" },
};

// What the child writes: a line of each level in every area, and a real channel status line.
int emitLines(int argc, char** argv)
{
    // Installed before anything is logged, so every line the parent reads has the plain form.
    installPlainLogPattern();
    QCoreApplication app(argc, argv);
    for (const Area& area : kAreas) {
        qCDebug(area.category).noquote() << QStringLiteral("debug line of ") + QLatin1String(area.name);
        qCWarning(area.category).noquote() << QStringLiteral("warning line of ") + QLatin1String(area.name);
    }
    // writer() returns a callable, which is called at once with a channel error. The parent
    // expects "PROBE STATUS: CHANNEL_ERROR" and "PROBE ERROR: gone" only when the backend area's
    // debug output is enabled.
    ChannelStatusLog::writer(QStringLiteral("PROBE STATUS: "), QStringLiteral("PROBE ERROR: "))(
        backend::SubscribeStatus::ChannelError, QStringLiteral("gone"));
    return 0;
}

} // namespace

class TstLogCategories : public QObject
{
    Q_OBJECT

private:
    static QStringList childLines(const QString& rules)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A QT_MESSAGE_PATTERN taken over from the outer environment would override the pattern
        // set in code and break the exact line matches.
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        child.setProcessEnvironment(env);
        // Both channels are read as one stream, so lines the child writes to stderr end up in the
        // same list.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--emit-log-lines") });
        // A child that hangs gives a one-line list that matches no expected line, so the
        // comparisons fail instead of the run blocking.
        if (!child.waitForFinished(60000))
            return { QStringLiteral("child did not finish") };
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(child.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void rulesSwitchTheAreas_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("silenced"); // areas whose lines must not appear; the others must

        QStringList all;
        for (const Area& area : kAreas)
            all << QLatin1String(area.name);
        QTest::newRow("no rules") << QString() << QStringList();
        QTest::newRow("everything off") << QStringLiteral("corvanta.*=false") << all;
        // Nothing is listed as silenced here: warnings from every area must still appear. Whether
        // debug lines are expected comes from the rule text itself.
        QTest::newRow("debug off") << QStringLiteral("corvanta.*.debug=false") << QStringList();
        QTest::newRow("one area off") << QStringLiteral("corvanta.scanner=false")
                                      << QStringList { QStringLiteral("corvanta.scanner") };
        QStringList allButSession = all;
        allButSession.removeOne(QStringLiteral("corvanta.session"));
        // Later rules override earlier ones. The session rule therefore switches that one area
        // back on after the wildcard turned everything off.
        QTest::newRow("all but one off") << QStringLiteral("corvanta.*=false;corvanta.session=true") << allButSession;
    }

    void rulesSwitchTheAreas()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, silenced);
        const QStringList lines = childLines(rules);
        // Only the "debug off" row ends this way. There, every debug line and both status lines
        // must be absent, while every warning still appears.
        const bool debugOff = rules.endsWith(QLatin1String(".debug=false"));
        for (const Area& area : kAreas) {
            const QString name = QLatin1String(area.name);
            const bool quiet = silenced.contains(name);
            // The plain pattern: each line is its text alone, with no category or level in front.
            QCOMPARE(lines.contains("debug line of " + name), !quiet && !debugOff);
            QCOMPARE(lines.contains("warning line of " + name), !quiet);
        }
        const bool backendQuiet = silenced.contains(QStringLiteral("corvanta.backend"));
        // The status lines follow the backend area's debug switch. They vanish under "everything
        // off", under "all but one off" and when debug is off.
        QCOMPARE(lines.contains("PROBE STATUS: CHANNEL_ERROR"), !backendQuiet && !debugOff);
        QCOMPARE(lines.contains("PROBE ERROR: gone"), !backendQuiet && !debugOff);
        // With every area silenced, nothing at all may be printed, not even lines from categories
        // outside the table.
        if (silenced.size() == int(std::size(kAreas)))
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    }
};

int main(int argc, char** argv)
{
    // The same binary acts as the child when given this flag. Otherwise it runs the test slots as
    // usual.
    if (argc > 1 && qstrcmp(argv[1], "--emit-log-lines") == 0)
        return emitLines(argc, argv);
    QCoreApplication app(argc, argv);
    TstLogCategories test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log_categories.moc"
