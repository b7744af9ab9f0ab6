#include "views/items/expired_entry_view.h"

ExpiredEntryView::ExpiredEntryView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : WriteOffView(WriteOffConfig::expired(), client, clock, parent)
{
}
