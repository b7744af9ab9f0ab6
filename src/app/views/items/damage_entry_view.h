#pragma once

#include "views/items/write_off_view.h"

/// Damaged Products & Entry: writes damaged stock off and lists earlier damage write-offs.
class DamageEntryView : public WriteOffView
{
    Q_OBJECT
public:
    DamageEntryView(backend::SupabaseClient* client, Preferences& prefs, const Clock& clock, QWidget* parent = nullptr);
};
