/*
 * Gathers one test's counter services into a CounterServices value; a null clock means
 * Clock::real().
 */
#include "counter_test_services.h"

#include "platform/clock.h"

// m_dir is declared before m_preferences, so the temporary folder exists when the preference path
// is taken from it.
CounterTestServices::CounterTestServices(backend::SupabaseClient* client, const Clock* clock)
    : m_preferences(std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("counter-prefs.json"))))
    , m_notifier(std::make_unique<MemoNotifier>())
    , m_client(client)
    , m_clock(clock ? clock : &Clock::real())
{
}

CounterServices CounterTestServices::services() const
{
    return { m_client, m_preferences.get(), m_clock, m_notifier.get() };
}

void CounterTestServices::setClock(const Clock* clock)
{
    m_clock = clock ? clock : &Clock::real();
}
