#pragma once

/// Connects the module's services to the seams of start-up and the frame: printing dialogs, key
/// delivery for the phone scanner, and the scanner bridge's start and stop. Called once at start-up,
/// after the application object exists.
void installAppServices();
