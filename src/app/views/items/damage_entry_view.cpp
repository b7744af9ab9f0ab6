/*
 * Makes the damaged-stock write-off page: a WriteOffView run with the damaged configuration and
 * nothing added.
 */
#include "views/items/damage_entry_view.h"

DamageEntryView::DamageEntryView(backend::SupabaseClient* client, Preferences& prefs, const Clock& clock,
                                 QWidget* parent)
    : WriteOffView(WriteOffConfig::damaged(), client, prefs, clock, parent)
{
}
