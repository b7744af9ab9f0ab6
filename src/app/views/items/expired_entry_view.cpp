/*
 * Makes the expired-stock write-off page: a WriteOffView run with the expired configuration and
 * nothing added.
 */
#include "views/items/expired_entry_view.h"

ExpiredEntryView::ExpiredEntryView(backend::SupabaseClient* client, Preferences& prefs, const Clock& clock,
                                   QWidget* parent)
    : WriteOffView(WriteOffConfig::expired(), client, prefs, clock, parent)
{
}
