// The dialogs that take money, each open over its page in the program's frame: a scanner's code that reaches the
// focused button that books (the cashier tabbed to it, or a click left it focused) presses nothing with its Enter,
// neither that button nor another one of the dialog; Enter alone presses the focused button, once.

#include "screen_gallery.h"
#include "test_env.h"

#include "ui/app_theme.h"
#include "ui/common/button_keys.h"

#include <QDialog>
#include <QHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TstMoneyDialogKeys : public QObject
{
    Q_OBJECT
    TestEnv m_env;
    std::unique_ptr<ScreenGallery> m_gallery;

private slots:
    // The program's look and keys, as its start-up puts them in place.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        ButtonKeys::install(*qApp);
        m_gallery = std::make_unique<ScreenGallery>(m_env.path());
        QVERIFY2(m_gallery->isReady(), qPrintable(m_gallery->error()));
    }
    void cleanupTestCase() { m_gallery.reset(); }

    void aScanAtTheFocusedButtonPressesNothing_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("button");
        // The button that confirms, by dialog; most are their dialog's default button.
        const QHash<QString, QString> booking {
            { "dialog-paymentSplit", "dialogOk" },       { "dialog-collection", "collectDueButton" },
            { "dialog-payRecord", "saveButton" },        { "dialog-cashOutIn", "cashOutButton" },
            { "dialog-addCost", "addCostRecordButton" }, { "dialog-damageEntry", "writeOffSave" },
        };
        for (const QString& screen : ScreenGallery::dialogShotNames()) {
            // The counter's sale panel is no dialog: a code typed anywhere in the counter goes to its search.
            if (screen == QLatin1String("dialog-sale"))
                continue;
            QVERIFY2(booking.contains(screen), qPrintable(screen + " has no button to press"));
            QTest::newRow(qPrintable(screen)) << screen << booking.value(screen);
        }
    }
    void aScanAtTheFocusedButtonPressesNothing()
    {
        QFETCH(QString, screen);
        QFETCH(QString, button);
        QWidget* window = m_gallery->show(screen, QSize(1000, 800));
        QVERIFY(window);
        QDialog* dialog = m_gallery->dialog();
        QVERIFY2(dialog, "the dialog did not open");
        auto* focused = dialog->findChild<QPushButton*>(button);
        QVERIFY(focused && focused->isVisible() && focused->isEnabled());
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);
        std::vector<std::unique_ptr<QSignalSpy>> presses;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            presses.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
        const auto pressed = [&] {
            qsizetype n = 0;
            for (const auto& spy : presses)
                n += spy->size();
            return n;
        };
        QSignalSpy focusedPresses(focused, &QPushButton::clicked);

        // A scanner's code: 13 digits 8 ms apart, then its Enter.
        QTest::keyClicks(focused, "8901234567893", Qt::NoModifier, 8);
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(pressed(), 0);
        QCOMPARE(m_gallery->dialog(), dialog);
        QVERIFY(focused->isVisible());

        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(focusedPresses.size(), 1);
        QCOMPARE(pressed(), 1);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMoneyDialogKeys)
#include "tst_money_dialog_keys.moc"
