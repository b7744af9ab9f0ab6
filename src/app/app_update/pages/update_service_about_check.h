#pragma once

#include "services/about_update_check.h"

class Preferences;

namespace backend {
class SupabaseClient;
}

/// The about page's update check as the program runs it: one update service per tap; a blocked result
/// puts the forced-update page over the whole window (the frame stays under it), whose Retry runs the
/// same session's check again.
class UpdateServiceAboutCheck : public AboutUpdateCheck
{
public:
    /// client: the backend each check asks; prefs: where the device id and a download record live. Both
    /// must outlive the check and the pages it opens.
    UpdateServiceAboutCheck(backend::SupabaseClient* client, Preferences* prefs);

    Check newSession() override;
    void showForcedUpdate(QObject* context, const Result& result, Check retry) override;

private:
    backend::SupabaseClient* m_client;
    Preferences* m_prefs;
};
