#include "test_env.h"

#include "printing/code128_encoder.h"
#include "printing/print_error.h"

#include <QtTest>

namespace {

// The Code 128 symbol patterns (bar, space, bar, space, bar, space widths) of the standard, values
// 0 to 105, and the stop pattern. Written out here so the encoder is checked against the standard
// and not against itself.
const char* const patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232",
};
const char* const stopPattern = "2331112";

void appendPattern(QList<bool>& out, const char* widths)
{
    bool bar = true;
    for (const char* w = widths; *w; ++w) {
        for (int i = 0; i < *w - '0'; ++i)
            out.append(bar);
        bar = !bar;
    }
}

/// Modules of a symbol made of these symbol values (start character first), with its check
/// character and the stop pattern added.
QList<bool> symbolOf(const QList<int>& values)
{
    QList<bool> out;
    int sum = values.first();
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            sum += i * values[i];
        appendPattern(out, patterns[values[i]]);
    }
    appendPattern(out, patterns[sum % 103]);
    appendPattern(out, stopPattern);
    return out;
}

QString text(const QList<bool>& modules)
{
    QString s;
    for (bool m : modules)
        s += m ? '1' : '0';
    return s;
}

constexpr int startA = 103, startB = 104, startC = 105, codeB = 100, codeC = 99;

} // namespace

class TstCode128Encoder : public QObject
{
    Q_OBJECT
private slots:
    void patternTableIsWellFormed()
    {
        for (const char* p : patterns) {
            int sum = 0;
            for (const char* w = p; *w; ++w)
                sum += *w - '0';
            QCOMPARE(sum, 11);
        }
    }

    void encodesWithTheShortestCodeSets_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("values");
        // An even run of digits packs two to a symbol in set C.
        QTest::newRow("digits") << "12345678" << QList<int> { startC, 12, 34, 56, 78 };
        QTest::newRow("shop code") << "200000000017" << QList<int> { startC, 20, 0, 0, 0, 0, 17 };
        // Lower case only exists in set B.
        QTest::newRow("lower case") << "abc" << QList<int> { startB, 65, 66, 67 };
        // Six digits inside text are worth a switch to set C and back.
        QTest::newRow("mixed") << "AB123456cd" << QList<int> { startB, 33, 34, codeC, 12, 34, 56, codeB, 67, 68 };
        // Odd digit count: one digit goes in set B, the rest in pairs.
        QTest::newRow("odd digits") << "1234567" << QList<int> { startC, 12, 34, 56, codeB, 23 };
        // A control character needs set A.
        QTest::newRow("control") << "A\tB" << QList<int> { startA, 33, 73, 34 };
    }
    void encodesWithTheShortestCodeSets()
    {
        QFETCH(QString, code);
        QFETCH(QList<int>, values);
        QCOMPARE(text(Code128Encoder::modules(code)), text(symbolOf(values)));
    }

    void refusesWhatCode128CannotHold_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << QString();
        QTest::newRow("bengali") << QString::fromUtf8("\u0995\u0996");
    }
    void refusesWhatCode128CannotHold()
    {
        QFETCH(QString, code);
        QVERIFY_THROWS_EXCEPTION(PrintError, Code128Encoder::modules(code));
    }

    void drawsBarsAcrossTheWholeImage()
    {
        TestEnv env;
        const QList<bool> modules = Code128Encoder::modules("12345678");
        QCOMPARE(modules.size(), 5 * 11 + 11 + 13); // start, 4 pairs, check, stop
        const QImage image = Code128Encoder::render("12345678", QSize(380, 130));
        QCOMPARE(image.size(), QSize(380, 130));
        // The start character begins and the stop pattern ends with a bar: both edges are black.
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(379, 129)), QColor(Qt::black));
        // Every pixel column is the module under its centre (edges rounded), same on every row.
        const double moduleWidth = 380.0 / modules.size();
        for (int x = 0; x < 380; ++x) {
            const bool black = QColor(image.pixel(x, 0)) == QColor(Qt::black);
            QCOMPARE(black, modules[int((x + 0.5) / moduleWidth)]);
            QCOMPARE(image.pixel(x, 129), image.pixel(x, 0));
        }
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstCode128Encoder)
#include "tst_code128_encoder.moc"
