#pragma once

#include "views/items/write_off_view.h"

/// Expired Products & Entry: writes expired stock off and lists earlier expired write-offs.
class ExpiredEntryView : public WriteOffView
{
    Q_OBJECT
public:
    ExpiredEntryView(backend::SupabaseClient* client, Preferences& prefs, const Clock& clock,
                     QWidget* parent = nullptr);
};
