#pragma once

#include "core_export.h"

#include <QString>

/// Decides what the counter does with one key press, before any control sees it.
class CORVANTA_CORE_EXPORT CounterKeyRouting
{
public:
    enum class Action {
        Pass, // the focused control gets the key
        ClearSearch, // empty the search box and give it the focus
        Keypad, // the key's digit or point goes to the sale dialog's quantity
        AppendToSearch, // the character moves to the end of the search box and starts a new search
    };

    struct Key
    {
        int key = 0; // Qt::Key
        bool keypad = false; // from the numeric keypad
        bool modified = false; // Ctrl, Alt or Meta held: a shortcut, not typing
        bool autoRepeat = false;
        QString text; // what the key types, possibly empty
    };

    struct Situation
    {
        bool itemSelected = false;
        bool searchHasFocus = false;
        /// Focus in the search box, the result cards or the sale dialog (or nowhere in particular); false in
        /// the other fields of the sales page, whose own Delete must keep working.
        bool focusInCounter = true;
    };

    struct Decision
    {
        Action action = Action::Pass;
        QString text; // the keypad text or the character to append
    };

    static Decision decide(const Key& key, const Situation& situation);
    /// True when the key types a printable character.
    static bool carriesCharacter(const Key& key);
};
