// Enter on a focused button presses that button once, on a page as in a dialog, and leaves alone the buttons and
// fields that act on Enter themselves.
#include "ui/common/button_keys.h"
#include "ui/common/dialog_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

enum class Where {
    PagePushButton,
    PageToolButton,
    PageCheckBox,
    PageDefaultButton, // a page's button made the default: Qt presses it itself
    DialogAutoDefault, // a plain dialog's button: auto-default, Qt presses it itself
    DialogOtherButton, // a dialog with its main action, the focus on another button
    DialogMainAction, // the same dialog, the focus on its main action
    PageField, // a field whose Enter has its own meaning, beside a button
};

/// Presses and releases `key` on `target`, as the window hands a key to its focused widget.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, QChar typed = {})
{
    const QString text
        = key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r") : (typed.isNull() ? QString() : typed);
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &up);
}

} // namespace

class TstButtonKeys : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;

private slots:
    void initTestCase() { ButtonKeys::install(*qApp); }
    void cleanup() { m_window.reset(); }

    void enterPressesTheFocusedButtonOnce_data()
    {
        QTest::addColumn<Where>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("focusedPresses");
        QTest::addColumn<int>("otherPresses");
        QTest::addColumn<QString>("typedFirst"); // typed at the focused widget before the key
        const int enter = Qt::Key_Return;
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("page push button") << Where::PagePushButton << enter << none << false << 1 << 0 << QString();
        QTest::newRow("page tool button") << Where::PageToolButton << enter << none << false << 1 << 0 << QString();
        QTest::newRow("page check box") << Where::PageCheckBox << enter << none << false << 1 << 0 << QString();
        QTest::newRow("page default button")
            << Where::PageDefaultButton << enter << none << false << 1 << 0 << QString();
        QTest::newRow("dialog auto-default button")
            << Where::DialogAutoDefault << enter << none << false << 1 << 0 << QString();
        QTest::newRow("dialog button beside the main action")
            << Where::DialogOtherButton << enter << none << false << 1 << 0 << QString();
        QTest::newRow("dialog main action") << Where::DialogMainAction << enter << none << false << 1 << 0 << QString();
        QTest::newRow("numeric keypad Enter")
            << Where::PagePushButton << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 1
            << 0 << QString();
        QTest::newRow("Ctrl+Enter is a shortcut, not a press")
            << Where::PagePushButton << enter << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0 << 0
            << QString();
        QTest::newRow("Enter held down presses no more")
            << Where::PagePushButton << enter << none << true << 0 << 0 << QString();
        QTest::newRow("Enter held down on a dialog's button presses nothing else")
            << Where::DialogOtherButton << enter << none << true << 0 << 0 << QString();
        QTest::newRow("Space still presses")
            << Where::PageToolButton << int(Qt::Key_Space) << none << false << 1 << 0 << QString();
        // A scanner's code typed at a button left focused by a click, its Enter the last key: no press, here or of
        // the dialog's main action.
        QTest::newRow("Enter after a code typed at the button")
            << Where::PagePushButton << enter << none << false << 0 << 0 << "123456789012";
        QTest::newRow("Enter after a code typed at a dialog's button")
            << Where::DialogOtherButton << enter << none << false << 0 << 0 << "8901";
        // Buttons Qt presses by itself on Enter: the code's Enter presses them no more than another button.
        QTest::newRow("Enter after a code typed at a dialog's main action")
            << Where::DialogMainAction << enter << none << false << 0 << 0 << "8901234567890";
        QTest::newRow("Enter after a code typed at a plain dialog's button")
            << Where::DialogAutoDefault << enter << none << false << 0 << 0 << "8901234567890";
        QTest::newRow("Enter after a code typed at a page's default button")
            << Where::PageDefaultButton << enter << none << false << 0 << 0 << "8901234567890";
        QTest::newRow("keypad Enter after a code typed at a dialog's main action")
            << Where::DialogMainAction << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 0
            << 0 << "8901";
        QTest::newRow("Enter after Space typed at the button")
            << Where::PagePushButton << enter << none << false << 2 << 0 << " ";
        // The field's own Enter runs (counted as the focused one's), the button beside it is not pressed.
        QTest::newRow("field beside a button") << Where::PageField << enter << none << false << 1 << 0 << QString();
    }
    void enterPressesTheFocusedButtonOnce()
    {
        QFETCH(Where, where);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(int, focusedPresses);
        QFETCH(int, otherPresses);
        QFETCH(QString, typedFirst);

        const bool inDialog = where == Where::DialogAutoDefault || where == Where::DialogOtherButton
            || where == Where::DialogMainAction;
        QWidget* window = inDialog ? new QDialog : new QWidget;
        m_window.reset(window);
        auto* layout = new QVBoxLayout(window);
        auto* other = new QPushButton(QStringLiteral("Other"), window);
        layout->addWidget(other);
        QWidget* focused = nullptr;
        std::unique_ptr<QSignalSpy> focusedSpy;
        switch (where) {
        case Where::PagePushButton:
        case Where::PageDefaultButton:
        case Where::DialogAutoDefault:
        case Where::DialogOtherButton:
        case Where::DialogMainAction: {
            auto* button = new QPushButton(QStringLiteral("Focused"), window);
            focused = button;
            focusedSpy = std::make_unique<QSignalSpy>(button, &QPushButton::clicked);
            if (where == Where::PageDefaultButton)
                button->setDefault(true);
            if (where == Where::DialogOtherButton)
                DialogKeys::install(static_cast<QDialog*>(window), other);
            if (where == Where::DialogMainAction) {
                DialogKeys::install(static_cast<QDialog*>(window), button);
                other = nullptr;
            }
            break;
        }
        case Where::PageToolButton: {
            auto* button = new QToolButton(window);
            focused = button;
            focusedSpy = std::make_unique<QSignalSpy>(button, &QToolButton::clicked);
            break;
        }
        case Where::PageCheckBox: {
            auto* box = new QCheckBox(QStringLiteral("Focused"), window);
            focused = box;
            focusedSpy = std::make_unique<QSignalSpy>(box, &QCheckBox::clicked);
            break;
        }
        case Where::PageField: {
            auto* field = new QLineEdit(window);
            focused = field;
            focusedSpy = std::make_unique<QSignalSpy>(field, &QLineEdit::returnPressed);
            break;
        }
        }
        layout->addWidget(focused);
        QSignalSpy otherSpy(other ? other : new QPushButton(window), &QPushButton::clicked);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        focused->setFocus();
        QCOMPARE(window->focusWidget(), focused);

        for (const QChar c : typedFirst)
            press(focused, c == u' ' ? int(Qt::Key_Space) : int(Qt::Key_0) + c.digitValue(), Qt::NoModifier, false, c);
        press(focused, key, modifiers, autoRepeat);
        QCOMPARE(focusedSpy->size(), focusedPresses);
        QCOMPARE(otherSpy.size(), otherPresses);
    }

    /// A button that presses itself on Enter is pressed once, and a key sent to another widget while a button holds
    /// the focus (a field's Enter going up to the page they share) presses no button.
    void onlyTheButtonThatHasTheKeyIsPressed()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        auto* button = new QPushButton(QStringLiteral("Focused"), m_window.get());
        auto* field = new QLineEdit(m_window.get());
        layout->addWidget(button);
        layout->addWidget(field);
        QSignalSpy clicks(button, &QPushButton::clicked);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        button->setFocus();
        press(field, Qt::Key_Return, Qt::NoModifier, false);
        QCOMPARE(clicks.size(), 0);
        button->setAutoDefault(true);
        press(button, Qt::Key_Return, Qt::NoModifier, false);
        QCOMPARE(clicks.size(), 1);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstButtonKeys)
#include "tst_button_keys.moc"
