#include "views/items/damage_entry_view.h"

DamageEntryView::DamageEntryView(QWidget* parent, backend::SupabaseClient* client)
    : WriteOffView(WriteOffConfig::damaged(), parent, client)
{
}
