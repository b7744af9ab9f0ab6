#include "views/items/damage_entry_view.h"

DamageEntryView::DamageEntryView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : WriteOffView(WriteOffConfig::damaged(), client, clock, parent)
{
}
