#pragma once

/// Connects the module's services to their seams: printing dialogs, key delivery for the phone
/// scanner, and the about page's update check. Called once at start-up, after the application
/// object exists.
void installAppServices();
