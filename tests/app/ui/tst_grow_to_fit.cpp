// A note that shows up on an open dialog (an earlier record is being finished) makes the dialog grow: the fields
// keep their height and a scrolling body keeps showing all it showed.
#include "ui/app_theme.h"
#include "ui/common/grow_to_fit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TstGrowToFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::apply(*qApp); }

    /// The note straight in the dialog's layout (the money dialogs), or in a scrolling body (the pay dialog).
    void theDialogGrowsForTheNote_data()
    {
        QTest::addColumn<bool>("scrolling");
        QTest::newRow("note in the dialog") << false;
        QTest::newRow("note in a scrolling body") << true;
    }

    void theDialogGrowsForTheNote()
    {
        QFETCH(bool, scrolling);
        QWidget window;
        window.resize(420, 800);
        window.show();
        auto* dialog = new QDialog(&window);
        // A fixed width keeps the note's wrapped text height known, so the dialog can only make
        // room by growing taller.
        dialog->setFixedWidth(360);
        auto* outer = new QVBoxLayout(dialog);
        outer->addWidget(new QLabel(QStringLiteral("Cash Out")));
        QWidget* body = dialog;
        QScrollArea* scroll = nullptr;
        if (scrolling) {
            scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // With scrolling, the note, labels and fields go into this inner body, not into the
            // dialog's own layout.
            body = new QWidget;
            new QVBoxLayout(body);
            scroll->setWidget(body);
            outer->addWidget(scroll, 1);
        }
        auto* note = new QLabel(QStringLiteral("An earlier record is being finished with the amounts it started with. "
                                               "An earlier record is being finished."));
        note->setWordWrap(true);
        // Hidden before the dialog opens, so it is showing the note later that must make the
        // dialog grow.
        note->hide();
        GrowToFit::watch(note);
        body->layout()->addWidget(note);
        QList<QLineEdit*> fields;
        for (int i = 0; i < 4; ++i) {
            fields << new QLineEdit;
            body->layout()->addWidget(new QLabel(QStringLiteral("Amount %1").arg(i)));
            body->layout()->addWidget(fields.last());
        }
        auto* total = new QLabel(QStringLiteral("Payment Total"));
        body->layout()->addWidget(total);
        if (scroll)
            scroll->setMinimumHeight(body->sizeHint().height());
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const int before = dialog->height();
        // Kept to check that growing for the note squeezes no field.
        const int fieldHeight = fields.first()->height();

        note->show();
        QTRY_VERIFY(dialog->height() > before);
        // The note must get at least the height its wrapped text needs at its width, not just some
        // growth.
        QTRY_VERIFY(note->height() >= note->heightForWidth(note->width()));
        for (QLineEdit* f : fields)
            QCOMPARE(f->height(), fieldHeight);
        if (scroll) {
            // A scroll bar maximum of 0 means the body fits with nothing left to scroll, and the
            // full visible height of the total means the last label is not cut off.
            QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
            QVERIFY(total->visibleRegion().boundingRect().height() == total->height());
        }
        delete dialog;
    }
};

QTEST_MAIN(TstGrowToFit)
#include "tst_grow_to_fit.moc"
