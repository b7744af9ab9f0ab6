/*
 * Types characters into this program's own focused widget by sending it synthetic key events, one
 * press and one release per character. sendUnicodeUnit joins UTF-16 surrogate pairs through
 * m_pendingHigh before handing the text to deliver, so units must arrive in text order.
 * installIfNeeded registers one static instance with the keyboard service only when no injector is
 * set yet.
 */
#include "ui/focus_widget_key_injector.h"

#include "services/windows_keyboard_service.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

bool FocusWidgetKeyInjector::sendUnicodeUnit(char16_t unit, QString* error)
{
    const QChar ch(unit);
    if (ch.isHighSurrogate()) {
        // The high half is held until its low half arrives; nothing is typed yet, and the call
        // still reports success.
        m_pendingHigh = unit;
        return true;
    }
    if (ch.isLowSurrogate()) {
        const char16_t high = m_pendingHigh;
        m_pendingHigh = 0;
        if (!high)
            return true; // half a character has nothing to type
        const QChar pair[2] = { QChar(high), ch };
        return deliver(QString(pair, 2), error);
    }
    // A unit that is not a surrogate discards any unpaired high half left waiting before it.
    m_pendingHigh = 0;
    return deliver(QString(ch), error);
}

bool FocusWidgetKeyInjector::deliver(const QString& text, QString* error)
{
    // Falls back from the focus widget to any focus object, then to the active window; the
    // QPointer turns null if handling the press destroys the target.
    QPointer<QObject> target = QApplication::focusWidget();
    if (!target)
        target = QGuiApplication::focusObject();
    if (!target)
        target = QApplication::activeWindow();
    if (!target) {
        if (error)
            *error = QStringLiteral("No window of this program has the keyboard focus");
        return false;
    }

    // Qt's key code of a Latin-1 character is its upper-case code point; others have none.
    int key = Qt::Key_unknown;
    // For example 'a' (0x61) gives 0x41, which is Qt::Key_A, and 'é' gives 0xC9; a surrogate pair
    // or any character from 0x100 up keeps Key_unknown and is carried only as the event's text.
    if (text.size() == 1 && text.at(0).unicode() < 0x100)
        key = text.at(0).toUpper().unicode();

    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    if (!target)
        return true; // the key closed what it was typed into
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

void FocusWidgetKeyInjector::installIfNeeded()
{
    static FocusWidgetKeyInjector injector;
    if (!WindowsKeyboardService::instance().injector())
        WindowsKeyboardService::instance().setInjector(&injector);
}
