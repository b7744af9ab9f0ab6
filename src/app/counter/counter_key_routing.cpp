/*
 * Maps one key press to a counter action, checked in order: repeats pass, and Delete clears the
 * search whenever focus is in the counter, even with no item selected. Everything else needs a
 * selected item.
 */
#include "counter/counter_key_routing.h"

#include <Qt>

CounterKeyRouting::Decision CounterKeyRouting::decide(const Key& key, const Situation& situation)
{
    if (key.autoRepeat)
        return {};
    if (key.key == Qt::Key_Delete)
        return situation.focusInCounter ? Decision { Action::ClearSearch, {} } : Decision {};
    if (!situation.itemSelected)
        return {};
    if (key.keypad && !key.modified) {
        if (key.key >= Qt::Key_0 && key.key <= Qt::Key_9)
            return { Action::Keypad, QString(QChar(u'0' + (key.key - Qt::Key_0))) };
        if (key.key == Qt::Key_Period || key.key == Qt::Key_Comma)
            return { Action::Keypad, QStringLiteral(".") };
    }
    if (situation.searchHasFocus || !carriesCharacter(key))
        return {};
    return { Action::AppendToSearch, key.text };
}

bool CounterKeyRouting::carriesCharacter(const Key& key)
{
    if (key.modified || key.text.isEmpty())
        return false;
    for (const QChar c : key.text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}
