#pragma once

#include "counter/counter_services.h"
#include "db/memo_notifier.h"
#include "platform/preferences.h"

#include <QTemporaryDir>

#include <memory>

/// The counter's services for one test: a preference file of its own in a fresh folder, a memo signal of its
/// own, the real clock unless the test holds one, and the client the test names (none by default).
class CounterTestServices
{
public:
    explicit CounterTestServices(backend::SupabaseClient* client = nullptr, const Clock* clock = nullptr);
    CounterTestServices(const CounterTestServices&) = delete;
    CounterTestServices& operator=(const CounterTestServices&) = delete;

    CounterServices services() const;
    Preferences& preferences() const { return *m_preferences; }
    MemoNotifier& notifier() const { return *m_notifier; }
    void setClient(backend::SupabaseClient* client) { m_client = client; }
    void setClock(const Clock* clock);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<MemoNotifier> m_notifier;
    backend::SupabaseClient* m_client;
    const Clock* m_clock;
};
