#pragma once

namespace backend {
class SupabaseClient;
}

class Clock;
class MemoNotifier;
class Preferences;

/// What the counter's pages and services work with, handed out by the composition root. The preferences, the
/// clock and the memo signal are always given; the client may be null, as when nobody has set up a backend.
/// Every part must outlive whatever it is given to.
struct CounterServices
{
    backend::SupabaseClient* client = nullptr;
    Preferences* preferences = nullptr;
    const Clock* clock = nullptr;
    MemoNotifier* memoNotifier = nullptr;
};
