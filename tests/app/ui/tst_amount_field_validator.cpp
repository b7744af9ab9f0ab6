// An amount field never cuts what it is given: input whose number does not fit is refused whole, the field keeps
// what it held and its window says why, for typing and for a paste alike, whatever the field's own filter.
#include "ui/common/amount_field_validator.h"
#include "ui/common/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Each row installs a filter on a fresh field, sets its starting text, types or pastes one input,
// and then checks the text left in the field and whether the too-long message came up.
class TstAmountFieldValidator : public QObject
{
    Q_OBJECT

private slots:
    void tooLongInputIsRefusedWithAMessage_data()
    {
        QTest::addColumn<int>("filter"); // -1: the pattern "\d*\.?\d{0,3}"
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        // The filters travel through the column as their enum values cast to int; -1 matches none
        // of them and selects the overload that takes a regular expression.
        const int none = int(AmountFieldValidator::Filter::None);
        const int decimal = int(AmountFieldValidator::Filter::Decimal);
        const int leading = int(AmountFieldValidator::Filter::LeadingNumber);
        const QString twenty = QStringLiteral("12345678901234567890");
        // Typed one key at a time, the first twelve digits go in and the thirteenth is refused, so
        // the field ends at twelve digits and the message appears.
        QTest::newRow("typed twenty digits stop at twelve, with the word")
            << none << QString() << twenty << QString() << "123456789012" << true;
        QTest::newRow("pasted twenty digits are not taken") << none << QString() << QString() << twenty << "" << true;
        // The paste is not trimmed down to what still fits: the field keeps "50" as it was, and
        // the paste is not appended.
        QTest::newRow("a paste beside an amount is not taken either")
            << none << "50" << QString() << twenty << "50" << true;
        QTest::newRow("decimal field refuses the paste") << decimal << "7" << QString() << twenty << "7" << true;
        QTest::newRow("leading-number field refuses the paste") << leading << QString() << QString() << twenty + ".5abc"
                                                                << "" << true;
        QTest::newRow("pattern field refuses the paste") << -1 << QString() << QString() << twenty << "" << true;
        QTest::newRow("twelve digits and cents fit") << none << QString() << QString() << "123456789012.25"
                                                     << "123456789012.25" << false;
        // Tracing the keys: "12.5" is taken, the second dot is dropped, the next "5" makes
        // "12.55", and the letters are dropped. These are the filter's own refusals, so no
        // too-long message is shown.
        QTest::newRow("leading number keeps its filter")
            << leading << QString() << "12.5.5abc" << QString() << "12.55" << false;
    }
    void tooLongInputIsRefusedWithAMessage()
    {
        QFETCH(int, filter);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(bool, refused);

        // The field sits in its own window because the test looks for the snack bar on that
        // window.
        QWidget window;
        window.resize(420, 300);
        auto* field = new QLineEdit(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(field);
        if (filter < 0)
            AmountFieldValidator::install(field, QRegularExpression(QStringLiteral("\\d*\\.?\\d{0,3}")));
        else
            AmountFieldValidator::install(field, AmountFieldValidator::Filter(filter));
        window.show();
        field->setText(before);
        // This puts the cursor after any starting text without selecting it, so a paste lands
        // beside "50" instead of replacing it.
        field->end(false);
        if (!typed.isEmpty())
            QTest::keyClicks(field, typed);
        if (!pasted.isEmpty()) {
            // The paste goes through the system clipboard, the same way a user's paste does.
            QApplication::clipboard()->setText(pasted);
            field->paste();
        }
        QCOMPARE(field->text(), shown);
        if (refused) {
            QTRY_VERIFY(SnackBar::shown(&window));
            QCOMPARE(SnackBar::shown(&window)->text(), AmountFieldValidator::kTooLongText);
        } else {
            // Running pending events first gives a snack bar that is posted late its chance to
            // appear, so the absence check means something.
            QCoreApplication::processEvents();
            QVERIFY(!SnackBar::shown(&window));
        }
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAmountFieldValidator)
#include "tst_amount_field_validator.moc"
