// Every dialog shows its edge, and a modal one dims the window behind it until it closes.
#include "ui/app_theme.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/message_dialog.h"
#include "ui/common/modal_shade.h"
#include "views/widgets/printing/outside_click_closer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The colour of the window's pixel at `at`, as the user sees it.
QColor seen(QWidget* window, const QPoint& at)
{
    return window->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

} // namespace

class TstDialogFrame : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;
    QWidget* m_page = nullptr;

private slots:
    void initTestCase() { AppTheme::apply(*qApp); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* v = new QVBoxLayout(m_window.get());
        m_page = new QWidget;
        m_page->setObjectName(QStringLiteral("page"));
        v->addWidget(m_page);
        v->addWidget(new QPushButton(QStringLiteral("Save")));
        m_window->resize(1000, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    /// The shared message dialog, a dialog built by hand on a page, and one that a press outside closes (the printer
    /// selection, the print preview, the transfer's payment split): modal without Qt's modality.
    void modalDialogDimsTheWindowAndShowsItsEdge_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message dialog") << 0;
        QTest::newRow("hand-built dialog") << 1;
        QTest::newRow("closed by a press outside") << 2;
    }

    void modalDialogDimsTheWindowAndShowsItsEdge()
    {
        QFETCH(int, kind);
        const QColor before = seen(m_window.get(), QPoint(5, 5));
        QPointer<QDialog> dialog;
        if (kind == 0) {
            dialog = MessageDialog::inform(m_page, QStringLiteral("Input Error"), QStringLiteral("Enter valid Qty"));
        } else {
            dialog = new QDialog(m_page);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto* v = new QVBoxLayout(dialog);
            v->addWidget(new QLabel(QStringLiteral("Expire Entry")));
            v->addWidget(new QPushButton(QStringLiteral("Expire Entry")));
            if (kind == 2) {
                new OutsideClickCloser(dialog);
                dialog->show();
            } else {
                dialog->open();
            }
        }
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        ModalShade* shade = ModalShade::over(m_window.get());
        QVERIFY(shade);
        QTRY_VERIFY(shade->isVisible());
        QCOMPARE(shade->geometry(), m_window->rect());
        const QColor dimmed = seen(m_window.get(), QPoint(5, 5));
        QVERIFY2(dimmed.lightness() < before.lightness() - 60,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.name(), dimmed.name())));
        // The shade takes no click itself; the page stays where the dialog's modality leaves it.
        QCOMPARE(m_window->childAt(m_page->geometry().center()), m_page);

        QWidget* edge = DialogFrame::edgeOf(dialog);
        QVERIFY(edge && edge->isVisible());
        QCOMPARE(edge->geometry(), dialog->rect());
        QCOMPARE(dialog->children().last(), edge); // drawn above the dialog's own content
        const QColor line = seen(dialog, QPoint(0, dialog->height() / 2));
        const QColor inside = seen(dialog, QPoint(dialog->width() / 2, 3));
        QVERIFY2(line.lightness() < inside.lightness() - 40,
                 qPrintable(QStringLiteral("edge %1, inside %2").arg(line.name(), inside.name())));

        // The window resized keeps the whole of it dimmed; closing the dialog brings the page back.
        m_window->resize(420, 800);
        QTRY_COMPARE(shade->geometry(), m_window->rect());
        dialog->resize(dialog->width() + 30, dialog->height());
        QTRY_COMPARE(edge->geometry(), dialog->rect());
        dialog->close();
        QTRY_VERIFY(!ModalShade::over(m_window.get()));
        QCOMPARE(seen(m_window.get(), QPoint(5, 5)), before);
    }

    /// A dialog that leaves the window usable dims nothing but still shows its edge.
    void modelessDialogOnlyShowsItsEdge()
    {
        auto* dialog = new QDialog(m_page);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(300, 200);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(DialogFrame::edgeOf(dialog));
        QVERIFY(!ModalShade::over(m_window.get()));
        dialog->close();
    }

    /// Two dialogs, one opened from the other: each dims the window it was opened from.
    void dialogOpenedFromADialogDimsThatDialog()
    {
        auto* first = MessageDialog::inform(m_page, QStringLiteral("Payment Method"), QStringLiteral("Pick one"));
        QVERIFY(QTest::qWaitForWindowExposed(first));
        auto* second = MessageDialog::inform(first, QStringLiteral("Input Error"), QStringLiteral("Enter an amount"));
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QVERIFY(ModalShade::over(m_window.get()));
        QVERIFY(ModalShade::over(first));
        second->close();
        QTRY_VERIFY(!ModalShade::over(first));
        QVERIFY(ModalShade::over(m_window.get()));
        first->close();
        QTRY_VERIFY(!ModalShade::over(m_window.get()));
    }
};

QTEST_MAIN(TstDialogFrame)
#include "tst_dialog_frame.moc"
