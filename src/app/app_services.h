#pragma once

/// Connects the module's services to their seams: printing dialogs and key delivery for the phone
/// scanner. Called once at start-up, after the application object exists.
void installAppServices();
