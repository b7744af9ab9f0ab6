#include "views/items/expired_entry_view.h"

ExpiredEntryView::ExpiredEntryView(QWidget* parent, backend::SupabaseClient* client)
    : WriteOffView(WriteOffConfig::expired(), parent, client)
{
}
