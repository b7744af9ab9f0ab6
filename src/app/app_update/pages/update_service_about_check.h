#pragma once

#include "services/about_update_check.h"

/// The about page's update check as the program runs it: one update service per tap; a blocked result
/// puts the forced-update page over the whole window (the frame stays under it), whose Retry runs the
/// same session's check again.
class UpdateServiceAboutCheck : public AboutUpdateCheck
{
public:
    Check newSession() override;
    void showForcedUpdate(QObject* context, const Result& result, Check retry) override;
};
